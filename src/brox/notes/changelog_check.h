#pragma once

// What changelog-check tells a changelog's author: every release the reader takes from the
// file, as the notice's count, its dates and version-notes use it, and every line the reader
// could not read as a careful reader would. The releases are those of read_releases, each
// noted as version-notes notes it (note_release): one reader for every command.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "brox/notes/changelog_notes.h"

namespace brox {

enum class ReleaseState { release, pre_release, not_released, yanked };

struct CheckedRelease {
    NotedRelease noted;         // with its highlights
    std::size_t date_line = 0;  // the line its date (read or not) stands on; 0 for none
    ReleaseState state = ReleaseState::release;
};

struct ChangelogProblem {
    enum class Kind {
        not_a_release,     // a heading written as a release's that is none
        unread_date,       // a date in no form the reader reads
        listed_twice,      // a version an earlier release names already
        out_of_order,      // a release whose versions do not fit the order of the one above
        unreleased_below,  // a release marked as not released below one that is released
    };
    Kind kind = Kind::not_a_release;
    std::size_t line = 0;   // 1-based
    std::string_view text;  // the heading, or the date as written
    std::string version;    // the release's (first) version
    // listed_twice: the line the version is first listed on; out_of_order and
    // unreleased_below: the line of the release above.
    std::size_t other_line = 0;
    std::string other_version;  // out_of_order: the version of the release above
};

struct ChangelogCheck {
    std::vector<CheckedRelease> releases;    // in file order
    std::vector<ChangelogProblem> problems;  // in line order
    bool newest_first = true;                // the file lists its releases newest first
};

ChangelogCheck check_changelog(std::string_view text);

}  // namespace brox
