#pragma once

// The plugin's CHANGELOG.md, read for a transition's summary.

#include <cstddef>
#include <optional>
#include <string>

#include "brox/changelog/changelog_summary.h"
#include "brox/sys/semver.h"

namespace brox {

inline constexpr std::size_t kMaxChangelogBytes = std::size_t{16} * 1024 * 1024;

std::string changelog_path(const std::string& plugin_root);

// Reads <plugin root>/CHANGELOG.md. Without a plugin root, or if the file cannot be read, the
// summary is the default one (one step, both dates unknown) and says why.
ChangelogSummary read_changelog_summary(const std::optional<std::string>& plugin_root,
                                        const Version& old_version, const Version& new_version);

}  // namespace brox
