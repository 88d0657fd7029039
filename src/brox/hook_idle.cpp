#include "brox/hook_idle.h"

#include <fcntl.h>

#include <optional>
#include <string>
#include <system_error>

#include "brox/file_lock.h"
#include "brox/sentinel.h"
#include "brox/spool.h"
#include "brox/verdict_text.h"

namespace brox {
namespace {

// Concurrent Stops all see the same sentinel; the lock and the re-read let exactly one of them
// act on it. A Stop that finds the lock taken leaves the transition to its holder instead of
// queueing: queued Stops would each wait out the spool's busy timeout in turn while the spool
// is locked. Should the holder fail, the notice stays pending.
Carried lock_unchanged(const Reads& reads, std::optional<FileLock>& lock) {
    lock = FileLock::try_acquire(sentinel_lock_path(reads.home));
    if (!lock) return Carried::lock_taken;
    if (!same_sentinel(reads.seen, read_sentinel(reads.sentinel_path))) {
        return Carried::changed_meanwhile;
    }
    return Carried::done;
}

// Writes the installed version unless another process changed the sentinel since it was read.
Carried record_first_install(const Reads& reads, Diagnostics& diagnostics) {
    std::optional<FileLock> lock;
    std::string replaced;  // what a malformed sentinel was; empty for a missing one
    try {
        make_directory(reads.home, 0700);
        if (Carried carried = lock_unchanged(reads, lock); carried != Carried::done) {
            return carried;
        }
        if (reads.seen.state() == SentinelState::malformed) replaced = why_malformed(reads.seen);
        write_sentinel(reads.sentinel_path, *reads.installed, *lock);
    } catch (const std::exception& e) {
        diagnostics.push_back(cannot_record(*reads.installed, e));
        return Carried::failed;
    }
    if (!replaced.empty()) {
        // A first install on top of a file that was no sentinel: if it held a notice, the
        // notice is gone, so say what the file was.
        diagnostics.push_back(
            replaced_malformed_sentinel(reads.sentinel_path, replaced, *reads.installed));
    }
    return Carried::done;
}

Carried announce(const Decision& decision, Diagnostics& diagnostics) {
    const Reads& reads = decision.reads;
    const Perch& perch = *reads.perch;
    const Notice& notice = *decision.notice;
    if (!notice.changelog_problem.empty()) diagnostics.push_back(notice.changelog_problem);

    std::optional<FileLock> lock;
    try {
        if (Carried carried = lock_unchanged(reads, lock); carried != Carried::done) {
            return carried;
        }
        // The new sentinel is written out before the row goes in: a home that cannot take it
        // (read-only, full) then keeps the notice pending instead of enqueuing it again on
        // every Stop.
        SentinelReplacement next_sentinel(reads.sentinel_path, *reads.installed, *lock);
        enqueue_message(spool_path(perch.dir), kVersionChangeSender, perch.id, notice.block);
        // Only after the row is committed: a crash in between announces again rather than
        // never.
        next_sentinel.commit();
    } catch (const std::exception& e) {
        diagnostics.push_back(notice_stays_pending(decision, e));
        return Carried::failed;
    }
    return Carried::done;
}

// Echo commune, in its least form: the .more-done marker in the live perch's psyche sibling,
// created exclusively so that concurrent Stops create it once.
bool start_echo_commune(const Perch& perch) {
    if (perch.mode != PerchMode::live) return false;
    std::string psyche = psyche_dir(perch);
    if (!is_directory(psyche)) return false;
    std::string marker = psyche + "/.more-done";
    try {
        open_file(marker, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600).close(marker);
    } catch (const std::system_error& e) {
        if (e.code() != std::errc::file_exists) throw;
    }
    return true;
}

Carried carry_out(const Decision& decision, std::string_view session, const Environment& env,
                  Diagnostics& diagnostics) {
    switch (decision.verdict) {
        case Verdict::guarded:
        case Verdict::off:
        case Verdict::up_to_date:
        case Verdict::downgrade:
            return Carried::done;
        case Verdict::waiting:
            for (std::string& line : defective_perches(decision, session)) {
                diagnostics.push_back(std::move(line));
            }
            return Carried::done;
        case Verdict::unknown_version:
        case Verdict::home_unusable:
        case Verdict::unreadable:
            diagnostics.push_back(stop_problem(decision.verdict, decision.reads, env));
            return Carried::done;
        case Verdict::first_install:
            return record_first_install(decision.reads, diagnostics);
        case Verdict::pending:
            return announce(decision, diagnostics);
    }
    return Carried::done;
}

}  // namespace

HookResult run_hook_idle(const HookInput& input, const Environment& env, Diagnostics& diagnostics) {
    for (std::string line : {unusable_hook_input(input), odd_stop_hook_active(input)}) {
        if (!line.empty()) diagnostics.push_back(std::move(line));
    }
    Decision decision = decide(input, env, Look::stop);
    HookResult result;
    result.verdict = decision.verdict;
    result.carried = carry_out(decision, input.session_id, env, diagnostics);
    // No echo commune when the block fires, nor when another Stop holds the transition: that
    // Stop may be announcing into this very perch; nor when the notice could not go out.
    bool notice_in_flight = decision.verdict == Verdict::pending ||
                            result.carried == Carried::lock_taken ||
                            result.carried == Carried::changed_meanwhile;
    if (decision.reads.perch && !notice_in_flight && result.carried != Carried::failed) {
        try {
            result.echo_commune_started = start_echo_commune(*decision.reads.perch);
        } catch (const std::exception& e) {
            diagnostics.push_back(cannot_start_echo_commune(*decision.reads.perch, e));
        }
    }
    return result;
}

}  // namespace brox
