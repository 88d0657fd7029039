#pragma once

// Every release a CHANGELOG.md lists, in file order, with the span of its section. Which of a
// file's headings head releases is read from what they share, as a reader takes it in:
// - A heading whose title begins with a version (release_heading.h) heads a release, and so
//   does one whose words before the version are those most of the file's versioned headings
//   share ("Rails 7.1.2", "Changelog for v3.95.21"); a heading whose words before the version
//   are its own ("Upgrading to 2.0", "Notes on 1.1.8") does not.
// - Levels 1 to 3 hold releases; a deeper level does where the file keeps most of them.
// - A two-part version ("## 1.2") that heads a group of 1.2.z releases below it (deeper
//   headings, or list items such as "- **.3**:" for 1.2.3) is that group's heading, and no
//   release of its own; otherwise it is 1.2.0.
// - A file with no release heading lists its releases on lines of their own: the first lines
//   of paragraphs or list items that begin with a version ("2.4.0 (2026-01-27)",
//   "* 0.61.0 - Notes", "V1.5.6 (Mar 2024)"), those of the shape most of them share.
// A release without a date in its title takes the date of the first non-blank line under it,
// when that line gives one (read_line_date).

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "brox/changelog/release_date.h"
#include "brox/changelog/release_version.h"

namespace brox {

struct Release {
    std::vector<ReleaseVersion> versions;  // one or more
    std::optional<CalendarDate> date;
    // A date in a form brox does not read, quoted from the heading or the line under it; empty
    // when there is none or the date was read.
    std::string_view unread_date;
    // The heading as written (its line, or a setext heading's lines), or the release's line.
    std::string_view heading;
    int level = 0;  // the heading's level, 1 to 6; 0 for a release line that is no heading
    bool not_released = false;  // marked unreleased, skipped, TBD, ... (ReleaseTitle)
    // Where its section starts and ends: from the first byte of its heading to the first of the
    // next release's (or the end of the text), as bytes [begin, end) and as 1-based line
    // numbers [line, end_line).
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t line = 0;
    std::size_t end_line = 0;
};

std::vector<Release> read_releases(std::string_view text);

// Is given the releases of a changelog one by one, in file order, without their being held: the
// Stop counts a long changelog's releases so, at the speed of its scan.
class ReleaseVisitor {
  public:
    virtual ~ReleaseVisitor() = default;
    // `index` counts the releases from 0 in file order; `release` lives for the call only, and
    // its date is its title's: its span, its line numbers and a date on the line under its
    // heading are not read yet (read_date_under, line_at_offset). Returning false asks for every
    // release again, from the first, once.
    virtual bool visit(std::size_t index, const Release& release) = 0;
    // Every release is given again, from the first: forget those given so far.
    virtual void restart() = 0;
    // False: the releases may come without the dates after their versions, which take time to
    // read on a long changelog (read_dates reads a release's afterwards).
    virtual bool wants_dates() const { return true; }
    // True: the plain versions of each release come as keys (VersionKey), not built as
    // Versions, to visit_keyed; release.versions holds the others.
    virtual bool wants_keys() const { return false; }
    virtual bool visit_keyed(std::size_t index, const Release& release,
                             const std::vector<VersionKey>& keys) {
        static_cast<void>(keys);
        return visit(index, release);
    }
};

void visit_releases(std::string_view text, ReleaseVisitor& visitor);

// A release's date from the line under its heading when its title has none (read_line_date),
// up to `next_begin`, where the next release starts (or the end of the text).
void read_date_under(std::string_view text, Release& release, std::size_t next_begin);

// A release given without its dates: its date and unread date read from its heading, and then
// from the line under it (read_date_under).
void read_dates(std::string_view text, Release& release, std::size_t next_begin);

// The line numbers (line, end_line) of releases in file order whose begin and end are set, in
// one pass over the text: some of a file's releases, as read_releases would number them.
void set_lines(std::string_view text, std::vector<Release>& releases);

}  // namespace brox
