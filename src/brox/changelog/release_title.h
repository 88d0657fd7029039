#pragma once

// What the title of a release heading says, or a line that stands for one in a changelog
// without headings: the versions it names, the words before them, its date, and whether it is
// marked as not released. Whether a title heads a release of its file is for the file's
// convention to say (release_list.h); this reads one title alone:
//   [1.2.0] - 2026-05-17                                     Keep a Changelog
//   [1.2.0](https://host/o/r/compare/v1.1.0...v1.2.0) (2026-05-17)   conventional-changelog
//   <small>[1.2.1](https://host/o/r/compare/v1.2.0...v1.2.1) (2026-05-20)</small>
//   [8.1.1 - A Name](https://host/o/r/releases/tag/8.1.1) (2024-11-20)
//   \[2.0.6]   v1.2.0 – 2026-05-17   **1.2.0**   Version 26.5.1   Release 1.2.0 (July 20th, 2026)
//   Rails 7.1.2 (November 10, 2023)   Changelog for v3.95.21   Cargo 1.98 (2026-08-20)
//   12 May 2026: mitmproxy 12.2.3   2026.03.06, Version 1.52.1 (Stable)   a date first
//   0.66 (skipped)   1.2.0 - Unreleased   4.0.0 (Next)   1.3.0 WIP     not released

#include <optional>
#include <string_view>
#include <vector>

#include "brox/changelog/release_date.h"
#include "brox/changelog/release_version.h"

namespace brox {

struct ReleaseTitle {
    VersionList versions;  // one or more
    // The words before the version, as written, without the markup around them, a date before
    // them, or a lone "Version", "Release" or "Released" (any letter case, a colon after it or
    // not): "Rails" in "Rails 7.1.2", "About release" in "About release 0.40.0", empty in
    // "Version 1.2.0". A file's release headings share theirs.
    std::string_view prefix;
    bool dated_prefix = false;  // a date stood before the version ("12 May 2026: app 1.2.0")
    std::optional<CalendarDate> date;
    // Without a date: the text after the version when it holds a year (a date in a form brox
    // does not read, such as "05/06/2024", or a month alone), trimmed; else empty.
    std::string_view unread_date;
    // Marked as no release: unreleased, not released, unpublished, skipped, TBD, TBC, planned,
    // upcoming, WIP, in progress, in development, or "Next" alone.
    bool not_released = false;
};

// Whether a title's date after its version is wanted: deciding which headings are releases
// needs only their versions and the words before them. A date before the version is read all
// the same: the version starts after it.
enum class TitleDate { read, skipped };

// The release `title` names, if it begins with one: after markup (inline HTML tags, emphasis,
// a link's bracket, a backslash escape), an optional date, and at most four words, a version
// list (release_version.h). The date is the one before the version, else the first after it
// outside link destinations. Only the title's first line is read.
std::optional<ReleaseTitle> read_release_title(std::string_view title);
// The same into `out`, whose vector is reused from one title to the next: false if `title`
// names no release.
bool read_release_title(std::string_view title, ReleaseTitle& out,
                        TitleDate date = TitleDate::read);

// The date a line right under a release heading gives when the heading has none: the line,
// without its markup ("#"s, ">", a list marker, emphasis, brackets), begins with a date, with
// a weekday before it or not, whatever follows ("_2026-06-08_", "> 23 May 2021",
// "### Friday, May 03, 2024", "- 2026-06-08 - [4 commits](...)", "_2026-06-08_ [diff](...)"),
// or with a label of release words and a date ("Released: 2026-06-08", "* Release Dec 27,
// 2023", "Released on 2026-04-05. All issues ...", "Date: 2024-12-15", "**Release date:**
// 2026-06-08", "**Date**: 2026-06-08").
struct LineDate {
    std::optional<CalendarDate> date;
    // A line in that place holding a year in a form brox does not read; empty otherwise.
    std::string_view unread_date;
};
LineDate read_line_date(std::string_view line);

}  // namespace brox
