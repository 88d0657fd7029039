#include "brox/commands/hook_idle.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <optional>
#include <string>
#include <system_error>

#include "brox/home/file_lock.h"
#include "brox/home/sentinel.h"
#include "brox/home/stop_record.h"
#include "brox/spool/spool.h"
#include "brox/words/block_text.h"
#include "brox/words/changelog_text.h"
#include "brox/words/verdict_text.h"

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
    try {
        make_directory(reads.home, 0700);
        if (Carried carried = lock_unchanged(reads, lock); carried != Carried::done) {
            return carried;
        }
        write_sentinel(reads.sentinel_path, *reads.installed, *lock);
    } catch (const std::exception& e) {
        diagnostics.push_back(cannot_record(*reads.installed, e));
        return Carried::failed;
    }
    if (reads.seen.state() == SentinelState::malformed) {
        // A first install on top of a file that was no sentinel: if it held a notice, the
        // notice is gone, so say what the file was.
        diagnostics.push_back(
            replaced_malformed_sentinel(reads.seen, reads.sentinel_path, *reads.installed));
    }
    return Carried::done;
}

Carried announce(const Decision& decision, Diagnostics& diagnostics) {
    const Reads& reads = decision.reads;
    const Perch& perch = *reads.perch;
    const Notice& notice = *decision.notice;
    if (std::string shortfall =
            changelog_shortfall_text(notice.summary, *reads.seen.version, *reads.installed);
        !shortfall.empty()) {
        diagnostics.push_back(std::move(shortfall));
    }

    std::optional<FileLock> lock;
    try {
        if (Carried carried = lock_unchanged(reads, lock); carried != Carried::done) {
            return carried;
        }
        // The new sentinel is written out before the row goes in: a home that cannot take it
        // (read-only, full) then keeps the notice pending instead of enqueuing it again on
        // every Stop.
        SentinelReplacement next_sentinel(reads.sentinel_path, *reads.installed, *lock);
        enqueue_message(spool_path(perch.dir), kVersionChangeSender, perch.id, block_text(notice));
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
void start_echo_commune(const Perch& perch) {
    std::string marker = echo_commune_marker(perch);
    try {
        open_file(marker, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600).close(marker);
    } catch (const std::system_error& e) {
        if (e.code() != std::errc::file_exists) throw;
    }
}

Carried carry_out(const Decision& decision, std::string_view session, Diagnostics& diagnostics) {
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
            diagnostics.push_back(stop_problem(decision.verdict, decision.reads));
            return Carried::done;
        case Verdict::first_install:
            return record_first_install(decision.reads, diagnostics);
        case Verdict::pending:
            return announce(decision, diagnostics);
    }
    return Carried::done;
}

// Whether a Stop is worth a record: it decided something from the host's setup (the opt-out
// included), or met something in the way. The up-to-date fast path and a downgrade record
// nothing unless they had something to say; a guarded Stop is marked apart; a home that cannot
// serve holds no record.
bool worth_recording(const Decision& decision, const Diagnostics& diagnostics) {
    switch (decision.verdict) {
        case Verdict::guarded:
        case Verdict::home_unusable:
            return false;
        case Verdict::up_to_date:
        case Verdict::downgrade:
            return !diagnostics.empty();
        case Verdict::off:
        case Verdict::unknown_version:
        case Verdict::unreadable:
        case Verdict::first_install:
        case Verdict::waiting:
        case Verdict::pending:
            break;
    }
    // The installed version is decided before the home: an unknown one is recorded only where
    // the home is known and can serve.
    return !decision.reads.home.empty() && !decision.reads.home_problem;
}

// Keeps the record of this Stop in the home for version-status. A record that cannot be kept
// is said only when the Stop said nothing else: a home that took neither the sentinel nor the
// record is one problem, told once.
void keep_record(const HookInput& input, const Environment& env, const Decision& decision,
                 const HookResult& result, Diagnostics& diagnostics) {
    if (!worth_recording(decision, diagnostics)) return;
    const Reads& reads = decision.reads;
    StopRecord record;
    record.time = std::time(nullptr);
    record.brox_version = compiled_version().text();
    record.session = input.session_id;
    record.stop_hook_active = input.stop_hook_active;
    record.settings = settings_of(env);
    record.home = reads.home;
    if (reads.installed) record.installed = reads.installed->text();
    record.verdict = traits(decision.verdict).key;
    record.did = stop_deed(decision, result.carried, result.echo_commune_started);
    record.stderr_lines = diagnostics;
    if (decision.verdict == Verdict::pending && result.carried == Carried::done) {
        record.spool = spool_path(reads.perch->dir);
    }
    try {
        write_stop_record(reads.home, record);
    } catch (const std::exception& e) {
        if (diagnostics.empty()) diagnostics.push_back(record_not_kept(e));
    }
}

// Marks that a guard stopped this Stop, for version-status: a guard set host-wide by mistake
// then shows. Only in a home that is there already, and silently, as a guarded Stop does
// nothing else: a mark that cannot be kept costs version-status a line, not the host a word.
void mark_guarded_stop(const HookInput& input, const Environment& env, Guard guard) {
    const Home home = find_home(env);
    if (home.problem) return;
    GuardedStop mark;
    mark.time = std::time(nullptr);
    mark.brox_version = compiled_version().text();
    mark.session = input.session_id;
    if (guard == Guard::echo_commune) {
        mark.guard = "BROX_ECHO_COMMUNE";
        mark.value = env.echo_commune.value_or("");
    } else {
        mark.guard = "stop_hook_active";
        mark.value = input.stop_hook_active_value.empty() ? "true" : input.stop_hook_active_value;
    }
    try {
        write_guarded_stop(home.path, mark);
    } catch (const std::exception&) {
    }
}

}  // namespace

HookResult run_hook_idle(const HookInput& input, const Environment& env, Diagnostics& diagnostics) {
    for (std::string line : {unusable_hook_input(input), odd_stop_hook_active(input)}) {
        if (!line.empty()) diagnostics.push_back(std::move(line));
    }
    Decision decision = decide(input, env, Look::stop);
    if (decision.guard != Guard::none) {
        mark_guarded_stop(input, env, decision.guard);
        return HookResult{};
    }
    HookResult result;
    result.verdict = decision.verdict;
    result.carried = carry_out(decision, input.session_id, diagnostics);
    // Only after the verdict was carried out as decided: not while another Stop holds the
    // transition (it may be announcing into this very perch), nor when it could not be done.
    if (decision.echo_commune == EchoCommune::starts && result.carried == Carried::done) {
        try {
            start_echo_commune(*decision.reads.perch);
            result.echo_commune_started = true;
        } catch (const std::exception& e) {
            diagnostics.push_back(cannot_start_echo_commune(*decision.reads.perch, e));
        }
    }
    keep_record(input, env, decision, result, diagnostics);
    return result;
}

int hook_idle_main(const Arguments&, const StderrLines& lines) {
    HookInput input;
    try {
        input = read_hook_input(STDIN_FILENO);
    } catch (const std::exception& e) {
        lines.say(unreadable_hook_input(e));
        return 0;
    }
    Diagnostics diagnostics;
    try {
        run_hook_idle(input, Environment::from_process(), diagnostics);
    } catch (...) {
        for (const std::string& line : diagnostics) lines.say(line);
        throw;
    }
    for (const std::string& line : diagnostics) lines.say(line);
    return 0;
}

}  // namespace brox
