#include "brox/version_remind.h"

#include <fmt/format.h>

#include "brox/file_lock.h"
#include "brox/sentinel.h"
#include "brox/sys.h"

namespace brox {

RemindResult run_version_remind(std::string_view argument, const Environment& env) {
    std::optional<Version> version = Version::parse(argument);
    if (!version) {
        return {1, fmt::format("brox version-remind: {:?} is not a valid semver version; expected "
                               "MAJOR.MINOR.PATCH such as 1.10.9, optionally with a "
                               "-prerelease and a +build suffix",
                               argument)};
    }
    Version installed = installed_version(env);
    std::string home = product_home(env);
    make_directory(home, 0700);
    {
        FileLock lock(sentinel_lock_path(home));
        write_sentinel(sentinel_path(home), *version, lock);
    }

    std::string next;
    int order = compare_precedence(*version, installed);
    if (order < 0) {
        next = fmt::format("the next hook-idle with a perch will announce {} -> {}",
                           version->text(), installed.text());
    } else if (order == 0) {
        next = "the installed version is the same, so hook-idle will announce nothing";
    } else {
        next = fmt::format("it is newer than the installed {}, so hook-idle will announce "
                           "nothing until a newer version is installed",
                           installed.text());
    }
    return {0, fmt::format("brox version-remind: last seen version set to {}; {}",
                           version->text(), next)};
}

}  // namespace brox
