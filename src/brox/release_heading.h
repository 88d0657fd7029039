#pragma once

// The release headings of a CHANGELOG.md, as people and changelog tools write them:
//   ## [1.2.0] - 2026-05-17                                      Keep a Changelog
//   # [1.2.0](https://host/o/r/compare/v1.1.0...v1.2.0) (2026-05-17)   conventional-changelog
//   ### [1.2.1](https://host/o/r/compare/v1.2.0...v1.2.1) (2026-05-20) standard-version patches
//   ## 1.2.0                                                     changesets
//   ## v1.2.0 – 2026-05-17
//   # 1.53.1 (July 20th, 2026)       ## [3.7.9] - 21.11.2025       ## Version 26.5.1
//   ## [1.44.0/0.66.0/0.20.0] 2026-05-27                         several modules at once
//   1.2.0 (2026-05-17)                                           setext
//   ------------------

#include <optional>
#include <string_view>
#include <vector>

#include "brox/markdown_lines.h"
#include "brox/release_date.h"
#include "brox/semver.h"

namespace brox {

struct ReleaseHeading {
    Version version;  // the first version it names, without the "v" the heading may put before it
    // The others, in a heading that names several ("[1.44.0/0.66.0/0.20.0]"); mostly empty.
    std::vector<Version> more_versions;
    std::optional<CalendarDate> date;
    // Without a date: the text after the version when it holds a year (a date in a form
    // find_date does not read, such as "05/06/2024"), without the blanks around it; else empty.
    // It points into the heading's title.
    std::string_view unread_date;
};

// A release heading is a heading of level 1 to 3 whose title begins with a full semantic
// version: "1.2.0" or "v1.2.0", bare (a whole word, "1.2.0:" but not "1.2.0_beta") or in
// brackets, which a link may follow straight away. The words "Version", "Release" and
// "Released" (any letter case) may come first. Several versions, "/" between them, each name
// a release. Its date is the first date after the version, as find_date reads it.
std::optional<ReleaseHeading> parse_release_heading(const Heading& heading);

}  // namespace brox
