#pragma once

// Counts the releases a CHANGELOG.md lists between two versions and finds their dates. Which
// releases a file lists, and their sections, release_list.h reads; the one rule of which of
// them the notice counts is releases_between's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brox/changelog/release_list.h"
#include "brox/sys/semver.h"
#include "brox/sys/sys.h"

namespace brox {

inline constexpr std::size_t kMaxChangelogBytes = std::size_t{16} * 1024 * 1024;
inline constexpr std::string_view kUnknownDate = "unknown";

// The releases of a transition from `old_version` to `new_version`.
struct ReleaseRange {
    // The releases counted, as indices into the list, in file order: those naming a version v
    // with old < v <= new, other than pre-releases when the old version is no pre-release (the
    // user follows releases and has not seen those) and releases marked as not released. The
    // installed version counts however the file marks it.
    std::vector<std::size_t> counted;
    // The distinct versions counted below the installed one, plus the installed one, which
    // always counts, listed or not: so at least 1.
    std::uint64_t step_count = 1;
    // The first release naming the old and the new version (its date is the version's); none
    // when the file names no release of it.
    std::optional<std::size_t> old_release;
    std::optional<std::size_t> new_release;
};

ReleaseRange releases_between(const std::vector<Release>& releases, const Version& old_version,
                              const Version& new_version);

// The releases a transition counts, read as the notice's count reads the file (one pass, no
// list of every release): each whole, with its dates, span and line numbers, in file order.
struct CountedReleases {
    ReleaseRange range;  // its `counted` numbers the releases among all the file's
    std::vector<Release> releases;
    bool has_releases = false;  // the text lists any release at all
};
CountedReleases counted_releases(std::string_view text, const Version& old_version,
                                 const Version& new_version);

// Where the changelog names the old or the new version: the line (1-based) and the line as
// written; 0 and empty when it names it nowhere.
struct VersionLine {
    std::uint64_t number = 0;
    std::string text;
    // The line is the heading of its release (listed), and the release is marked as not
    // released ("## [1.3.0] - Unreleased"); otherwise the line writes the version though the
    // file lists no release of it ("## Notes on 1.3.0").
    bool marked_not_released = false;
    // The release's unread date (ChangelogSummary::old_unread_date) stands on the line under
    // its heading rather than in it.
    bool unread_date_under = false;
};

struct ChangelogSummary {
    std::uint64_t step_count = 1;        // ReleaseRange::step_count
    std::string old_date{kUnknownDate};  // the old release's date as YYYY-MM-DD, or "unknown"
    std::string new_date{kUnknownDate};
    // A date in the old or new release's heading, or on the line under it, that brox does not
    // read (or a month without a day), as written; empty otherwise.
    std::string old_unread_date;
    std::string new_unread_date;
    // Whether a changelog was counted. When none was: without `path`, ZERIRA_PLUGIN_ROOT is not
    // set; with it, `file` says how the read failed.
    bool read = true;
    FileText file;
    std::string path;  // the file counted, or the one that could not be read; empty for text
    bool has_release_heading = false;  // the changelog lists at least one release
    bool old_listed = false;           // it lists a release of the old version
    bool new_listed = false;           // and of the new one
    VersionLine old_line;
    VersionLine new_line;
};

std::string changelog_path(const std::string& plugin_root);

ChangelogSummary summarize_changelog(std::string_view text, const Version& old_version,
                                     const Version& new_version);

// Reads <plugin root>/CHANGELOG.md. Without a plugin root, or if the file cannot be read, the
// summary is the default one (one step, both dates unknown) and says why.
ChangelogSummary read_changelog_summary(const std::optional<std::string>& plugin_root,
                                        const Version& old_version, const Version& new_version);

}  // namespace brox
