/*
 * Sets the last seen version by hand: the argument is parsed, the home is examined, the sentinel
 * is written under its lock, and the answer says what the next Stop will make of it. Each refusal
 * comes back as exit code 1 with a message, and code 0 is returned only after the write succeeded.
 */
#include "brox/version_remind.h"

#include <fmt/format.h>

#include "brox/decision.h"
#include "brox/explain.h"
#include "brox/file_lock.h"
#include "brox/sentinel.h"
#include "brox/sys.h"

namespace brox {
namespace {

RemindResult refused(std::string_view why) {
    return {1, fmt::format("brox version-remind: {}; the sentinel is not set", why)};
}

// What the next Stop makes of the sentinel just set.
std::string next_stop(const Version& version, const Environment& env) {
    // Relies on override_problem having a reason whenever no installed version is found, and
    // dereferences it unchecked.
    std::optional<Version> installed = installed_version(env);
    if (!installed) {
        return "but " + *override_problem(env);
    }
    // The order is that of version precedence and not of text: 1.9.0 against an installed 1.10.0
    // is negative, so a notice is due.
    int order = compare_precedence(version, *installed);
    if (order < 0) {
        return fmt::format("the next hook-idle with a perch will announce {} -> {}", version.text(),
                           installed->text());
    }
    if (order == 0) return "the installed version is the same, so hook-idle will announce nothing";
    return fmt::format(
        "it is newer than the installed {}, so hook-idle will announce "
        "nothing until a newer version is installed",
        installed->text());
}

}  // namespace

RemindResult run_version_remind(std::string_view argument, const Environment& env) {
    std::optional<Version> version = Version::parse(argument);
    if (!version) {
        return {1, fmt::format("brox version-remind: {:?} is not a valid semver version; expected "
                               "MAJOR.MINOR.PATCH such as 1.10.9, optionally with a "
                               "-prerelease and a +build suffix",
                               argument)};
    }
    // The home and the sentinel as hook-idle sees them, and in its words.
    Reads reads = read_home(env, "");
    if (!reads.home_problem.empty()) return refused(reads.home_problem);
    // Only an unreadable sentinel is refused; a missing or malformed one is simply written anew.
    if (reads.seen.state() == SentinelState::unreadable) {
        return refused(
            fmt::format("the sentinel {} cannot be read ({}), so it is left as it is: "
                        "fix its permissions, or remove it",
                        reads.sentinel_path, reads.seen.file.describe()));
    }
    // The home comes first, as the lock's path is derived from it. The lock lives to the end of
    // the block and so covers the write.
    try {
        make_directory(reads.home, 0700);
        FileLock lock(sentinel_lock_path(reads.home));
        write_sentinel(reads.sentinel_path, *version, lock);
    } catch (const std::exception& e) {
        return refused(explain(e));
    }
    return {0, fmt::format("brox version-remind: last seen version set to {}; {}", version->text(),
                           next_stop(*version, env))};
}

}  // namespace brox
