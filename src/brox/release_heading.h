#pragma once

// The release headings of a CHANGELOG.md, as people and changelog tools write them:
//   ## [1.2.0] - 2026-05-17                                      Keep a Changelog
//   # [1.2.0](https://host/o/r/compare/v1.1.0...v1.2.0) (2026-05-17)   conventional-changelog
//   ### [1.2.1](https://host/o/r/compare/v1.2.0...v1.2.1) (2026-05-20) standard-version patches
//   ## 1.2.0                                                     changesets
//   ## v1.2.0 – 2026-05-17

#include <optional>
#include <string_view>

#include "brox/semver.h"

namespace brox {

struct ReleaseHeading {
    Version version;        // without the "v" the heading may put before it
    std::string_view date;  // YYYY-MM-DD, pointing into the line; empty if the heading has none
};

// A release heading is an ATX heading of level 1 to 3 whose title begins with a full semantic
// version: "1.2.0" or "v1.2.0", bare (a whole word, "1.2.0:" but not "1.2.0_beta") or in
// brackets, which a link may follow straight away. Its date is the first YYYY-MM-DD after the
// version that stands alone after a hyphen, en dash or em dash, or inside parentheses.
// `line` comes without its line end.
std::optional<ReleaseHeading> parse_release_heading(std::string_view line);

}  // namespace brox
