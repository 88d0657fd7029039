#pragma once

// Reads a Keep a Changelog style CHANGELOG.md: release headings "## [X.Y.Z] - YYYY-MM-DD".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "brox/semver.h"

namespace brox {

inline constexpr std::size_t kMaxChangelogBytes = std::size_t{16} * 1024 * 1024;
inline constexpr std::string_view kUnknownDate = "unknown";

struct ChangelogSummary {
    // Releases v with old < v <= new; at least 1, since a transition is at least one release.
    std::uint64_t step_count = 1;
    std::string old_date{kUnknownDate};  // the old release's date, or "unknown"
    std::string new_date{kUnknownDate};
    // Why no changelog was counted ("<path>: No such file or directory", say); empty if one was.
    std::string problem;
};

std::string changelog_path(const std::string& plugin_root);

// True for exactly ten characters of the form YYYY-MM-DD.
bool is_iso_date(std::string_view text);

ChangelogSummary summarize_changelog(std::string_view text, const Version& old_version,
                                     const Version& new_version);

// Reads <plugin root>/CHANGELOG.md. Without a plugin root, or if the file cannot be read, the
// summary is the default one (one step, both dates unknown) and `problem` says why.
ChangelogSummary read_changelog_summary(const std::optional<std::string>& plugin_root,
                                        const Version& old_version, const Version& new_version);

}  // namespace brox
