#pragma once

// Every release a CHANGELOG.md lists, in file order, each whole: its versions, its heading and
// title, and the span of its section; and its date, read on asking (release_date). Which of the
// file's headings (or lines) are releases, its convention says (convention.h); the rules are
// numbered in README.md of this folder.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "brox/changelog/release_date.h"
#include "brox/changelog/release_version.h"

namespace brox {

struct Release {
    std::vector<ReleaseVersion> versions;  // one or more
    // The heading as written (its line, or a setext heading's lines), or the release's line.
    std::string_view heading;
    // What the reader read the versions from: the heading's text, or a release line's after its
    // list marker; empty for a patch release listed under its group's heading ("- **.3**").
    std::string_view title;
    int level = 0;  // the heading's level, 1 to 6; 0 for a release line that is no heading
    bool not_released = false;  // marked unreleased, skipped, TBD, ... (ReleaseTitle)
    // Its section: from the first byte of its heading to the first of the next release's (or
    // the end of the text), as bytes [begin, end) and as 1-based line numbers [line, end_line).
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t line = 0;
    std::size_t end_line = 0;
};

// A release's date: its title's, or else that of the first line of text under its heading (as
// read_line_date reads it).
struct ReleaseDate {
    std::optional<CalendarDate> date;
    // A date in a form brox does not read, quoted from the title or the line under the heading;
    // empty when there is none or the date was read.
    std::string_view unread;
    bool unread_under = false;  // `unread` stands on the line under the heading
    // The 1-based line the date, read or not, stands on: the heading's, or the one under it; 0
    // when there is none.
    std::size_t line = 0;
};
ReleaseDate release_date(std::string_view text, const Release& release);

// Is given the releases of a changelog one by one, whole and in file order, without their
// being held: the Stop counts a long changelog's releases at the speed of its scan.
class ReleaseVisitor {
  public:
    virtual ~ReleaseVisitor() = default;
    // `release` lives for the call only. False asks for every release again, once.
    virtual bool visit(const Release& release) = 0;
    // Every release comes again, from the first: forget those given so far. Asked after a visit
    // returned false, and when the file's convention turns out other than the usual one, under
    // which the releases were first given.
    virtual void restart() = 0;
};

void visit_releases(std::string_view text, ReleaseVisitor& visitor);

std::vector<Release> read_releases(std::string_view text);

// A heading written as the file's releases are, at their level, that is none of them: its
// version does not fit between those of the releases around it.
struct LeftOutHeading {
    std::string_view heading;  // as written
    std::size_t line = 0;      // 1-based
};
std::vector<LeftOutHeading> left_out_headings(std::string_view text);

}  // namespace brox
