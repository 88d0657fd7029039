/*
 * Feeds the changelog reader's result to the renderer and returns both together.
 */
#include "brox/notice.h"

#include "brox/version_changelog.h"

namespace brox {

Notice compose_notice(const Version& old_version, const Version& new_version,
                      const Environment& env) {
    Notice notice;
    notice.summary = read_changelog_summary(plugin_root(env), old_version, new_version);
    // Must follow the read: it renders the summary that the line above stores.
    notice.block = render_version_changelog(old_version, new_version, notice.summary);
    return notice;
}

}  // namespace brox
