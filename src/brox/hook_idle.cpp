#include "brox/hook_idle.h"

#include <fcntl.h>
#include <fmt/format.h>

#include <optional>
#include <string>
#include <system_error>

#include "brox/atomic_file.h"
#include "brox/changelog.h"
#include "brox/decision.h"
#include "brox/file_lock.h"
#include "brox/sentinel.h"
#include "brox/spool.h"
#include "brox/version_changelog.h"

namespace brox {
namespace {

// Writes the installed version unless another process changed the sentinel since it was read.
HookOutcome record_first_install(const Decision& decision) {
    make_directory(decision.home, 0700);
    std::optional<FileLock> lock = FileLock::try_acquire(sentinel_lock_path(decision.home));
    if (!lock || !same_sentinel(decision.seen, read_sentinel(decision.sentinel_path))) {
        return HookOutcome::changed_meanwhile;
    }
    write_sentinel(decision.sentinel_path, decision.installed, *lock);
    return HookOutcome::first_install;
}

HookOutcome announce(const Decision& decision, const Environment& env, Diagnostics& diagnostics) {
    const Version& old_version = *decision.seen.version;
    const Perch& perch = *decision.perch;
    ChangelogSummary summary =
        read_changelog_summary(plugin_root(env), old_version, decision.installed);
    if (!summary.problem.empty()) {
        diagnostics.push_back("cannot count the releases: " + summary.problem +
                              "; the notice says 1 release and unknown dates");
    }
    std::string block = render_version_changelog(old_version, decision.installed, summary);

    // Concurrent Stops all see the old sentinel; the lock and the re-read let exactly one of
    // them announce. A Stop that finds the lock taken leaves the transition to its holder
    // instead of queueing: queued Stops would each wait out the spool's busy timeout in turn
    // while the spool is locked. Should the holder fail, the notice stays pending.
    std::optional<FileLock> lock;
    std::optional<PreparedReplacement> next_sentinel;
    try {
        lock = FileLock::try_acquire(sentinel_lock_path(decision.home));
        if (!lock || !same_sentinel(decision.seen, read_sentinel(decision.sentinel_path))) {
            return HookOutcome::changed_meanwhile;
        }
        // The new sentinel is written out before the row goes in: a home that cannot take it
        // (read-only, full) then keeps the notice pending instead of enqueuing it again on
        // every Stop.
        next_sentinel.emplace(decision.sentinel_path, sentinel_text(decision.installed));
        enqueue_message(spool_path(perch.dir), kVersionChangeSender, perch.id, block);
    } catch (const std::system_error& e) {
        throw std::system_error(
            e.code(), std::string("the version-change notice stays pending: ") + e.what());
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("the version-change notice stays pending: ") +
                                 e.what());
    }
    // Only after the row is committed: a crash in between announces again rather than never.
    next_sentinel->commit();
    return HookOutcome::announced;
}

// Echo commune, in its least form: the .more-done marker in the live perch's psyche sibling,
// created exclusively so that concurrent Stops create it once.
bool start_echo_commune(const Perch& perch) {
    if (perch.mode != PerchMode::live) return false;
    std::string psyche = perch.dir + "-psyche";
    if (!is_directory(psyche)) return false;
    std::string marker = psyche + "/.more-done";
    try {
        open_file(marker, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600).close(marker);
    } catch (const std::system_error& e) {
        if (e.code() != std::errc::file_exists) throw;
    }
    return true;
}

HookOutcome carry_out(const Decision& decision, const Environment& env, Diagnostics& diagnostics) {
    switch (decision.verdict) {
        case Verdict::guarded:
            return HookOutcome::guarded;
        case Verdict::off:
            return HookOutcome::off;
        case Verdict::home_unusable:
            diagnostics.push_back(decision.problem);
            return HookOutcome::left_alone;
        case Verdict::unreadable:
            diagnostics.push_back(fmt::format(
                "the sentinel {} cannot be read ({}); it is left as it is and nothing is "
                "announced until it can be read: fix its permissions, or remove it to start "
                "afresh",
                decision.sentinel_path, decision.seen.file.describe()));
            return HookOutcome::left_alone;
        case Verdict::first_install:
            return record_first_install(decision);
        case Verdict::up_to_date:
            return HookOutcome::unchanged;
        case Verdict::downgrade:
            return HookOutcome::downgrade;
        case Verdict::waiting:
            return HookOutcome::pending;
        case Verdict::announce:
            return announce(decision, env, diagnostics);
    }
    return HookOutcome::guarded;
}

}  // namespace

HookResult run_hook_idle(const HookInput& input, const Environment& env, Diagnostics& diagnostics) {
    Decision decision = decide(input, env);
    if (decision.verdict != Verdict::guarded) {
        if (std::optional<std::string> ignored = ignored_override(env)) {
            diagnostics.push_back(std::move(*ignored));
        }
    }
    HookResult result;
    result.outcome = carry_out(decision, env, diagnostics);
    // No echo commune when the block fires, nor when another Stop holds the transition: that
    // Stop may be announcing into this very perch.
    bool notice_in_flight = result.outcome == HookOutcome::announced ||
                            result.outcome == HookOutcome::changed_meanwhile;
    if (decision.perch && !notice_in_flight) {
        result.echo_commune_started = start_echo_commune(*decision.perch);
    }
    return result;
}

}  // namespace brox
