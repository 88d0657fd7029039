#pragma once

// Counts the releases a CHANGELOG.md lists between two versions and finds their dates; what a
// release heading is, release_heading.h says.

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
    // When old is no pre-release, pre-releases other than new do not count: the user follows
    // releases and has not seen those.
    std::uint64_t step_count = 1;
    std::string old_date{kUnknownDate};  // the old release's date as YYYY-MM-DD, or "unknown"
    std::string new_date{kUnknownDate};
    // The text after the version in the old or new release's heading, when it holds a year but
    // no date in a form brox reads; empty otherwise.
    std::string old_unread_date;
    std::string new_unread_date;
    // Why no changelog was counted ("<path>: No such file or directory", say); empty if one was.
    std::string problem;
    std::string path;                  // the file counted; empty for text given directly
    bool has_release_heading = false;  // the changelog has at least one release heading
    bool old_listed = false;           // it has a release heading for the old version
    bool new_listed = false;           // and for the new one
};

std::string changelog_path(const std::string& plugin_root);

ChangelogSummary summarize_changelog(std::string_view text, const Version& old_version,
                                     const Version& new_version);

// "1 release", "5 releases".
std::string releases(std::uint64_t count);

// Where the changelog could not answer in full: one sentence saying what is missing and what
// the notice says instead, for hook-idle's stderr line and version-status alike; empty when
// the changelog was read and lists both versions.
std::string describe_changelog_shortfall(const ChangelogSummary& summary,
                                         const Version& old_version, const Version& new_version);

// Reads <plugin root>/CHANGELOG.md. Without a plugin root, or if the file cannot be read, the
// summary is the default one (one step, both dates unknown) and `problem` says why.
ChangelogSummary read_changelog_summary(const std::optional<std::string>& plugin_root,
                                        const Version& old_version, const Version& new_version);

}  // namespace brox
