// Which changelog lines head a release, and with which version and date: the heading forms
// people and changelog tools write, and the lines that look like them but are not releases.

#include "brox/release_heading.h"

#include <gtest/gtest.h>

#include <string>

namespace brox {
namespace {

constexpr const char* kRefused = nullptr;

struct Row {
    const char* line;
    const char* version;  // kRefused: not a release heading
    const char* date = "";
};

const Row kRows[] = {
    // Keep a Changelog, git-cliff.
    {"## [1.2.0] - 2026-05-17", "1.2.0", "2026-05-17"},
    {"## [1.2.0]", "1.2.0"},
    {"## [0.0.5] - 2026-05-17 [YANKED]", "0.0.5", "2026-05-17"},
    {"## [1.2.0-rc.1+build.5] - 2026-05-17", "1.2.0-rc.1+build.5", "2026-05-17"},
    // conventional-changelog (angular: majors and minors at "#", patches at "##"),
    // standard-version (patches at "###"), release-please.
    {"# [1.2.0](https://github.com/o/r/compare/v1.1.0...v1.2.0) (2026-05-17)", "1.2.0",
     "2026-05-17"},
    {"## [1.1.1](https://github.com/o/r/compare/v1.1.0...v1.1.1) (2026-05-10)", "1.1.1",
     "2026-05-10"},
    {"### [1.1.1](https://github.com/o/r/compare/v1.1.0...v1.1.1) (2026-05-10)", "1.1.1",
     "2026-05-10"},
    {"# 1.0.0 (2026-04-20)", "1.0.0", "2026-04-20"},
    {"## [1.2.0](https://github.com/o/r/compare/my-pkg-v1.1.0...my-pkg-v1.2.0) (2026-05-17)",
     "1.2.0", "2026-05-17"},
    // github-changelog-generator: the "v" inside the brackets.
    {"## [v1.2.0](https://github.com/o/r/tree/v1.2.0) (2026-05-17)", "1.2.0", "2026-05-17"},
    // changesets: no date.
    {"## 1.2.0", "1.2.0"},
    // Hand-written: a "v" before the version, dashes of every width, words after the date.
    {"## v1.2.0", "1.2.0"},
    {"## v1.2.0 - 2026-05-17", "1.2.0", "2026-05-17"},
    {"## 1.2.0 \xE2\x80\x93 2026-05-17", "1.2.0", "2026-05-17"},
    {"## 1.2.0 \xE2\x80\x94 2026-05-17 \xE2\x80\x94 the big one", "1.2.0", "2026-05-17"},
    {"## 1.2.0 (2026-05-17) hotfix", "1.2.0", "2026-05-17"},
    {"## [1.2.0] \"Codename\" - 2026-05-17", "1.2.0", "2026-05-17"},
    {"## [1.2.0] - 2026-05-17 (re-released 2026-05-20)", "1.2.0", "2026-05-17"},
    {"## 1.2.0: the big one \xE2\x80\x93 2026-05-17", "1.2.0", "2026-05-17"},
    {"## 1.2.0(2026-05-17)", "1.2.0", "2026-05-17"},
    {"## [1.2.0]\t-\t2026-05-17", "1.2.0", "2026-05-17"},
    // CommonMark: up to three spaces of indentation, a closing "#" sequence.
    {"   ## [1.2.0] - 2026-05-17", "1.2.0", "2026-05-17"},
    {"## [1.2.0] - 2026-05-17 ##", "1.2.0", "2026-05-17"},
    {"## 1.2.0 #", "1.2.0"},
    {"##   1.2.0   ", "1.2.0"},

    // Dates that are not one: not YYYY-MM-DD, run into other text, after no separator, or
    // inside a link (a link is no date's place).
    {"## [1.2.0] - 2026-5-17", "1.2.0"},
    {"## [1.2.0] - 2026-05-17x", "1.2.0"},
    {"## [1.2.0] - 2026-05-17</new_date><x>", "1.2.0"},
    {"## [1.2.0]-2026-05-17", "1.2.0"},
    {"## [1.2.0] -2026-05-17", "1.2.0"},
    {"## [1.2.0] x-2026-05-17", "1.2.0"},
    {"## [1.2.0] x- 2026-05-17", "1.2.0"},
    {"## [1.2.0] 2026-05-17", "1.2.0"},
    {"## [1.2.0] (2026-05-17", "1.2.0"},
    {"## [1.2.0] (released 2026-05-17)", "1.2.0"},
    {"## [1.2.0](https://example.com/2026-05-17) - soon", "1.2.0"},
    {"## [1.2.0](2026-05-17)", "1.2.0"},          // a link to "2026-05-17"
    {"## 1.2.0-2026-05-17", "1.2.0-2026-05-17"},  // a pre-release, and no date
    {"## 1.2.0\xE2\x80\x94"
     "2026-05-17",
     "1.2.0"},

    // Not releases.
    {"## [Unreleased]", kRefused},
    {"## [Unreleased](https://github.com/o/r/compare/v1.2.0...HEAD)", kRefused},
    {"### Added", kRefused},
    {"### Bug Fixes", kRefused},
    {"## Notes on 1.1.8", kRefused},
    {"## Version 1.2.0", kRefused},
    {"## 1.2", kRefused},
    {"## [1.2]", kRefused},
    {"## 1.2.0.1", kRefused},
    {"## 01.2.0", kRefused},
    {"## V1.2.0", kRefused},
    {"## vv1.2.0", kRefused},
    {"## 1.2.0_beta", kRefused},
    {"## [ 1.2.0 ]", kRefused},
    {"## [1.2.0", kRefused},
    {"#### [1.2.0] - 2026-05-17", kRefused},    // level 4 is a section of a release
    {"##[1.2.0] - 2026-05-17", kRefused},       // no blank after the "#"s: a paragraph
    {"    ## [1.2.0] - 2026-05-17", kRefused},  // indented code
    {"\t## [1.2.0] - 2026-05-17", kRefused},
    {"  \t1.2.0 - 2026-05-17", kRefused},
    {"- ## [1.2.0] - 2026-05-17", kRefused},
    {"- 1.2.0 - 2026-05-17", kRefused},
    {"Released 1.2.0 - 2026-05-17", kRefused},
    {"[1.2.0]: https://github.com/o/r/compare/v1.1.0...v1.2.0", kRefused},
    {"> ## [1.2.0] - 2026-05-17", kRefused},
    {"1.2.0", kRefused},
    {"##", kRefused},
    {"## ##", kRefused},
    {"", kRefused},
};

TEST(release_heading, lines_and_what_they_head) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.line);
        std::optional<ReleaseHeading> heading = parse_release_heading(row.line);
        if (row.version == kRefused) {
            EXPECT_FALSE(heading) << "taken for " << heading->version.text();
            continue;
        }
        ASSERT_TRUE(heading);
        EXPECT_EQ(heading->version.text(), row.version);
        EXPECT_EQ(heading->date, row.date);
    }
}

}  // namespace
}  // namespace brox
