/*
 * Composes a notice by reading the changelog first, since the command's changelog path derives
 * from the summary.
 */
#include "brox/decision/notice.h"

#include "brox/sys/sys.h"

namespace brox {

Notice compose_notice(const Version& old_version, const Version& new_version,
                      const Environment& env) {
    Notice notice{old_version,
                  new_version,
                  read_changelog_summary(plugin_root(env), old_version, new_version),
                  {}};
    notice.command.program = own_executable_path();
    // Stays empty when the summary has no path, so no changelog is named.
    if (!notice.summary.path.empty()) notice.command.changelog = resolved_path(notice.summary.path);
    return notice;
}

}  // namespace brox
