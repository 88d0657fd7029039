#pragma once

// What the notice says of a changelog for one transition: the count, and for each of the two
// versions whether the file lists it, its release's date, and the line that names it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "brox/changelog/version_search.h"
#include "brox/sys/semver.h"
#include "brox/sys/sys.h"

namespace brox {

inline constexpr std::string_view kUnknownDate = "unknown";

// What the changelog says of one of the two versions.
struct VersionEntry {
    bool listed = false;             // the changelog lists a release of it
    std::string date{kUnknownDate};  // its release's date as YYYY-MM-DD, or "unknown"
    // A date in its release's heading, or on the line under it, that brox does not read (or a
    // month without a day), as written; empty otherwise.
    std::string unread_date;
    std::size_t unread_date_line = 0;  // the 1-based line it stands on
    // Its release's heading, or where the text names it otherwise (VersionLine::number 0 where
    // it names it nowhere).
    VersionLine line;
};

struct ChangelogSummary {
    std::uint64_t step_count = 1;  // ReleaseRange::step_count
    VersionEntry old_entry;
    VersionEntry new_entry;
    bool has_release_heading = false;  // the changelog lists at least one release
    // Whether a changelog was counted. When none was: without `path`, ZERIRA_PLUGIN_ROOT is not
    // set; with it, `file` says how the read failed.
    bool read = true;
    FileText file;
    std::string path;  // the file counted, or the one that could not be read; empty for text
};

ChangelogSummary summarize_changelog(std::string_view text, const Version& old_version,
                                     const Version& new_version);

}  // namespace brox
