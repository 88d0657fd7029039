#include "brox/notice.h"

#include "brox/version_changelog.h"

namespace brox {

Notice compose_notice(const Version& old_version, const Version& new_version,
                      const Environment& env) {
    Notice notice;
    notice.summary = read_changelog_summary(plugin_root(env), old_version, new_version);
    notice.block = render_version_changelog(old_version, new_version, notice.summary);
    return notice;
}

std::string changelog_problem(const ChangelogSummary& summary) {
    if (summary.problem.empty()) return {};
    return summary.problem + "; the notice says 1 release and unknown dates";
}

}  // namespace brox
