/*
 * Builds the changelog's path from the plugin root, reads the file and has summarize_changelog
 * count its text. Both early returns hand back `unread`, a default summary with `read` cleared.
 */
#include "brox/changelog/changelog_file.h"

#include <utility>

#include "brox/sys/sys.h"

namespace brox {

std::string changelog_path(const std::string& plugin_root) {
    return plugin_root + "/CHANGELOG.md";
}

ChangelogSummary read_changelog_summary(const std::optional<std::string>& plugin_root,
                                        const Version& old_version, const Version& new_version) {
    ChangelogSummary unread;
    unread.read = false;
    if (!plugin_root) return unread;
    unread.path = changelog_path(*plugin_root);
    FileText file = read_file(unread.path, kMaxChangelogBytes);
    if (file.status != ReadStatus::ok) {
        unread.file = std::move(file);
        return unread;
    }
    ChangelogSummary summary = summarize_changelog(file.text, old_version, new_version);
    // summarize_changelog sees only text and leaves `path` empty, so it is filled in here.
    summary.path = std::move(unread.path);
    return summary;
}

}  // namespace brox
