#include "brox/hook_idle.h"

#include <fcntl.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "brox/atomic_file.h"
#include "brox/changelog.h"
#include "brox/file_lock.h"
#include "brox/perch.h"
#include "brox/sentinel.h"
#include "brox/spool.h"
#include "brox/version_changelog.h"

namespace brox {
namespace {

struct Context {
    const Environment& env;
    Version installed;
    std::string home;
    std::string sentinel;
};

// Writes the installed version unless another process changed the sentinel since `seen`.
HookOutcome record_first_install(const Context& ctx, const Sentinel& seen) {
    make_directory(ctx.home, 0700);
    std::optional<FileLock> lock = FileLock::try_acquire(sentinel_lock_path(ctx.home));
    if (!lock || !same_sentinel(seen, read_sentinel(ctx.sentinel))) {
        return HookOutcome::changed_meanwhile;
    }
    write_sentinel(ctx.sentinel, ctx.installed);
    return HookOutcome::first_install;
}

HookOutcome announce(const Context& ctx, const Sentinel& seen, const Perch& perch) {
    const Version& old_version = *seen.version;
    ChangelogSummary summary =
        read_changelog_summary(plugin_root(ctx.env), old_version, ctx.installed);
    std::string block = render_version_changelog(old_version, ctx.installed, summary);

    // Concurrent Stops all see the old sentinel; the lock and the re-read let exactly one of
    // them announce. A Stop that finds the lock taken leaves the transition to its holder
    // instead of queueing: queued Stops would each wait out the spool's busy timeout in turn
    // while the spool is locked. Should the holder fail, the notice stays pending.
    std::optional<FileLock> lock = FileLock::try_acquire(sentinel_lock_path(ctx.home));
    if (!lock || !same_sentinel(seen, read_sentinel(ctx.sentinel))) {
        return HookOutcome::changed_meanwhile;
    }
    std::optional<PreparedReplacement> next_sentinel;
    try {
        // The new sentinel is written out before the row goes in: a home that cannot take it
        // (read-only, full) then keeps the notice pending instead of enqueuing it again on
        // every Stop.
        next_sentinel.emplace(ctx.sentinel, sentinel_text(ctx.installed));
        enqueue_message(spool_path(perch.dir), kVersionChangeSender, perch.id, block);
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
    if (perch.mode != "live") return false;
    std::string psyche = perch.dir + "-psyche";
    if (!is_directory(psyche)) return false;
    std::string marker = psyche + "/.more-done";
    int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) return true;
    Fd(check(fd, "open", marker)).close(marker);
    return true;
}

}  // namespace

HookResult run_hook_idle(const HookInput& input, const Environment& env) {
    HookResult result;
    // An echo commune's own Stop must neither announce nor start another commune, and an
    // active Stop hook must not be re-entered: both leave before any file is touched.
    if (env.echo_commune || input.stop_hook_active) return result;

    Context ctx{env, installed_version(env), product_home(env), {}};
    ctx.sentinel = sentinel_path(ctx.home);
    std::optional<Perch> perch = resolve_perch(ctx.home, input.session_id);
    Sentinel seen = read_sentinel(ctx.sentinel);

    if (!seen.version) {
        result.outcome = record_first_install(ctx, seen);
    } else if (int order = compare_precedence(*seen.version, ctx.installed); order == 0) {
        result.outcome = HookOutcome::unchanged;
    } else if (order > 0) {
        result.outcome = HookOutcome::downgrade;
    } else if (!perch) {
        result.outcome = HookOutcome::pending;
    } else {
        result.outcome = announce(ctx, seen, *perch);
    }

    // No echo commune when the block fires. A Stop that found the sentinel lock taken cannot
    // tell whether its holder is announcing into this very perch, so it starts none either.
    if (result.outcome != HookOutcome::announced &&
        result.outcome != HookOutcome::changed_meanwhile && perch) {
        result.echo_commune_started = start_echo_commune(*perch);
    }
    return result;
}

}  // namespace brox
