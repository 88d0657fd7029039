// Which changelog headings head a release, and with which versions and date: the heading forms
// and date forms people and changelog tools write, and the lines that look like them but are
// not releases. Each row is a small changelog, mostly of one line.

#include "brox/release_heading.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "brox/markdown_lines.h"

namespace brox {
namespace {

constexpr const char* kRefused = nullptr;

struct Row {
    const char* text;
    const char* versions;  // "/" between several; kRefused: no release heading
    const char* date = "";
    const char* unread_date = "";  // what the heading holds in place of a date it has not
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
    // changesets: no date, and nothing to say about it.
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

    // A date standing as a word of its own: after a blank, a dash of any kind (itself after a
    // blank or a bracket), a slash, a comma, or inside parentheses or brackets.
    {"# 2.38.5 / 2025-04-05", "2.38.5", "2025-04-05"},
    {"### [2.10.2] 2026-07-01", "2.10.2", "2026-07-01"},
    {"## 1.2.0/2026-05-17", "1.2.0", "2026-05-17"},
    {"## 1.2.0, 2026-05-17", "1.2.0", "2026-05-17"},
    {"## 1.2.0 [2026-05-17]", "1.2.0", "2026-05-17"},
    {"## [1.2.0]-2026-05-17", "1.2.0", "2026-05-17"},
    {"## [1.2.0] -2026-05-17", "1.2.0", "2026-05-17"},
    {"## [1.2.0] x- 2026-05-17", "1.2.0", "2026-05-17"},
    {"## [1.2.0] (released 2026-05-17)", "1.2.0", "2026-05-17"},
    {"## [1.2.0] (2026-05-17", "1.2.0", "2026-05-17"},
    {"## 1.2.0\xE2\x80\x94"
     "2026-05-17",
     "1.2.0", "2026-05-17"},
    {"## 1.2.0 \xE2\x88\x92 2026-05-17", "1.2.0", "2026-05-17"},  // a minus sign
    {"## 1.2.0 - released 2026-05-17.", "1.2.0", "2026-05-17"},
    // Month names, in full or of three letters, any letter case, with or without an ordinal
    // suffix and a comma.
    {"# 1.53.1 (July 20th, 2026)", "1.53.1", "2026-07-20"},
    {"## 2.0.0 (6th December, 2024)", "2.0.0", "2024-12-06"},
    {"## 0.27.0 (September 11, 2024)", "0.27.0", "2024-09-11"},
    {"## 1.2.0 - Jan 5, 2026", "1.2.0", "2026-01-05"},
    {"## 1.2.0 - 20 July 2026", "1.2.0", "2026-07-20"},
    {"## 1.2.0 - JULY 1ST 2026", "1.2.0", "2026-07-01"},
    {"## 1.2.0 - sep. 2nd, 2026", "1.2.0", "2026-09-02"},
    {"## 1.2.0 - 3rd may,2026", "1.2.0", "2026-05-03"},
    {"## [1.2.0] - Released on Feb 29, 2024", "1.2.0", "2024-02-29"},
    // Dotted, day first.
    {"## [3.7.9] - 21.11.2025", "3.7.9", "2025-11-21"},
    {"## [3.7.9] (01.02.2026)", "3.7.9", "2026-02-01"},

    // Dates that are not one: of another shape, run into other text, not real days, or
    // inside a link (a link is no date's place). A date that is there but unread is said.
    {"## [1.2.0] - 05/06/2024", "1.2.0", "", "- 05/06/2024"},
    {"## [1.2.0] - 2026-02-30", "1.2.0", "", "- 2026-02-30"},
    {"## [1.2.0] - 2023-02-29", "1.2.0", "", "- 2023-02-29"},
    {"## [1.2.0] - 2026-13-01", "1.2.0", "", "- 2026-13-01"},
    {"## [1.2.0] - 31.04.2026", "1.2.0", "", "- 31.04.2026"},
    {"## [1.2.0] - 1.4.2026", "1.2.0", "", "- 1.4.2026"},
    {"## [1.2.0] - July 2026", "1.2.0", "", "- July 2026"},
    {"## [1.2.0] - Julyy 20, 2026", "1.2.0", "", "- Julyy 20, 2026"},
    {"## [1.2.0] - July 20th 26", "1.2.0"},
    {"## [1.2.0] - July 32, 2026", "1.2.0", "", "- July 32, 2026"},
    {"## [1.2.0] - 2026-5-17", "1.2.0", "", "- 2026-5-17"},
    {"## [1.2.0] - 2026-05-17x", "1.2.0", "", "- 2026-05-17x"},
    {"## [1.2.0] - 2026-05-17</new_date><x>", "1.2.0", "", "- 2026-05-17</new_date><x>"},
    {"## [1.2.0] x-2026-05-17", "1.2.0", "", "x-2026-05-17"},
    {"## [1.2.0] - 20260517", "1.2.0"},
    {"## [1.2.0] - build 12345", "1.2.0"},
    {"## [1.2.0](https://example.com/2026-05-17) - soon", "1.2.0"},
    {"## [1.2.0](2026-05-17)", "1.2.0"},          // a link to "2026-05-17"
    {"## 1.2.0-2026-05-17", "1.2.0-2026-05-17"},  // a pre-release, and no date

    // A word before the version.
    {"## Version 26.5.1", "26.5.1"},
    {"## Release 1.2.0 - 2026-05-17", "1.2.0", "2026-05-17"},
    {"## RELEASED v1.2.0", "1.2.0"},
    {"## version  [1.2.0] - 2026-05-17", "1.2.0", "2026-05-17"},
    {"## Versions 1.2.0", kRefused},
    {"## Version: 1.2.0", kRefused},
    {"## Version1.2.0", kRefused},
    {"## Version V1.2.0", kRefused},
    {"## Notes on July 2026", kRefused},

    // Several versions in one heading, each a release of its own.
    {"## [1.44.0/0.66.0/0.20.0] 2026-05-27", "1.44.0/0.66.0/0.20.0", "2026-05-27"},
    {"## 1.44.0/v0.66.0 - 2026-05-27", "1.44.0/0.66.0", "2026-05-27"},
    {"## 1.44.0/0.66.0/notes", "1.44.0/0.66.0"},
    {"## [1.44.0/notes] - 2026-05-27", kRefused},
    {"## [1.44.0/] - 2026-05-27", kRefused},
    {"## [1.44.0 / 0.66.0] - 2026-05-27", kRefused},

    // Setext headings: a paragraph underlined with "=" (level 1) or "-" (level 2).
    {"1.2.0 (2026-05-17)\n==================", "1.2.0", "2026-05-17"},
    {"1.2.0 - 2026-05-17\n------------------\n\n- Fixed.\n", "1.2.0", "2026-05-17"},
    {"v1.2.0\n-", "1.2.0"},
    {"1.2.0\n--", "1.2.0"},
    {"   1.2.0\n   ===   \n", "1.2.0"},
    {"1.2.0\r\n-----\r\n", "1.2.0"},
    {"# Changelog\n1.2.0 / 2026-05-17\n------------------", "1.2.0", "2026-05-17"},
    {"Intro.\n\n1.2.0\n=====", "1.2.0"},
    {"[1.1.0]: https://example.com/v1.1.0\n1.2.0\n---", "1.2.0"},
    {"- An item.\n\n1.2.0\n---", "1.2.0"},
    {"```\nx\n```\n1.2.0\n-----", "1.2.0"},
    {"<!-- a comment -->\n1.2.0\n-----", "1.2.0"},
    // A paragraph of several lines: the title is all of it, and so begins on its first line.
    {"1.2.0\n(2026-05-17)\n------------", "1.2.0", "2026-05-17"},
    {"1.2.0\nJuly 20th,\n2026\n===", "1.2.0", "2026-07-20"},
    {"Released on\n1.2.0\n=====", kRefused},
    {"<a name=\"1.2.0\"></a>\n1.2.0\n=====", kRefused},
    // Underlines of no paragraph: a thematic break, text, an underline after a fence, an HTML
    // comment, a link reference definition, a list item or block quote (lazily continued),
    // indented code or a level of 4 or more.
    {"1.2.0\n\n---", kRefused},
    {"1.2.0\n\n===", kRefused},
    {"---\n1.2.0", kRefused},
    {"1.2.0\n***", kRefused},
    {"1.2.0\n- - -", kRefused},
    {"1.2.0\n= =", kRefused},
    {"1.2.0\n    ---", kRefused},
    {"1.2.0\n\t---", kRefused},
    {"```\n1.2.0\n```\n---", kRefused},
    {"```\n1.2.0\n---\n```", kRefused},
    {"<!--\n1.2.0\n-->\n===", kRefused},
    {"<!-- 1.2.0 -->\n===", kRefused},
    {"[1.2.0]: https://example.com/v1.2.0\n---", kRefused},
    {"- 1.2.0\n---", kRefused},
    {"- An item.\n1.2.0\n-----", kRefused},
    {"> 1.2.0\n===", kRefused},
    {"1. 1.2.0\n---", kRefused},
    {"    1.2.0\n---", kRefused},
    {"1.2.0\n---x", kRefused},

    // Not releases.
    {"## [Unreleased]", kRefused},
    {"## [Unreleased](https://github.com/o/r/compare/v1.2.0...HEAD)", kRefused},
    {"### Added", kRefused},
    {"### Bug Fixes", kRefused},
    {"## Notes on 1.1.8", kRefused},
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

    // Line ends and the byte-order mark.
    {"\xEF\xBB\xBF## [1.2.0] - 2026-05-17\n", "1.2.0", "2026-05-17"},
    {"\xEF\xBB\xBF"
     "1.2.0\n=====",
     "1.2.0"},
    {"## 1.2.0\r## 1.1.0 - 2026-05-10\r", "1.2.0"},
    {"## 1.2.0\r\n## 1.1.0 - 2026-05-10\r\n", "1.2.0"},
    {"Intro\r1.2.0\r---\r", kRefused},
    {"\r1.2.0\r---\r", "1.2.0"},
};

// Every version a release heading names, "/" between them.
std::string versions_of(const ReleaseHeading& heading) {
    std::string versions = heading.version.text();
    for (const Version& more : heading.more_versions) versions += "/" + more.text();
    return versions;
}

TEST(release_heading, headings_and_what_they_head) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.text);
        std::vector<ReleaseHeading> releases;
        Headings headings(row.text);
        while (std::optional<Heading> heading = headings.next()) {
            if (std::optional<ReleaseHeading> release = parse_release_heading(*heading)) {
                releases.push_back(std::move(*release));
            }
        }
        if (row.versions == kRefused) {
            EXPECT_TRUE(releases.empty()) << "taken for " << versions_of(releases.front());
            continue;
        }
        ASSERT_FALSE(releases.empty());
        const ReleaseHeading& release = releases.front();
        EXPECT_EQ(versions_of(release), row.versions);
        EXPECT_EQ(release.date ? iso_text(*release.date) : "", row.date);
        EXPECT_EQ(release.unread_date, row.unread_date);
    }
}

// The headings the scanner finds, with their levels and titles: a setext heading's title is
// the whole text of its paragraph.
TEST(release_heading, headings_of_a_document) {
    struct Case {
        const char* text;
        std::vector<std::string> headings;  // "<level> <title>"
    };
    const Case cases[] = {
        {"# A\nB\n===\nC\nD\n---\n", {"1 A", "1 B", "2 C\nD"}},
        {"A\r\nB  \r\n---\r\n", {"2 A\r\nB"}},
        {"A\n===\nB\n===\n", {"1 A", "1 B"}},
        {"A\n===\n===\n", {"1 A"}},
        {"===\n---\n", {"2 ==="}},
        {"--\nB\n---\n-\n", {"2 --\nB"}},
        {"A\n- b\n---\nc\n---\n", {"2 c"}},
        {"A\n2. b\n---\n", {"2 A\n2. b"}},
        {"a) is no list item\n---\n", {"2 a) is no list item"}},
        {"A\n*\n---\n", {"2 A\n*"}},
        {"-\nA\n---\n", {"2 A"}},
        {"- a\n-\nB\n---\n", {"2 B"}},
        {"- a\n===\n---\n", {}},
        {"A\n>\n---\n", {}},
        {"A\n    b\n---\n", {"2 A\n    b"}},
        {"    a\nB\n---\n", {"2 B"}},
        {"A\n## B\n---\n", {"2 B"}},
        {"A\n```\n---\n```\n---\n", {}},
        {"A\n<!-- c -->\nB\n---\n", {"2 B"}},
        {"#5 is fixed\n---\n", {"2 #5 is fixed"}},
        {"<b>x</b>\n===\n", {"1 <b>x</b>"}},
        {"`a`\n===\n", {"1 `a`"}},
        // The last line without a line end.
        {"# A", {"1 A"}},
        {"A\n===", {"1 A"}},
        {"A\r\n---", {"2 A"}},
        {"A\rB\r---", {"2 A\rB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // In a buffer of exactly its bytes, so that AddressSanitizer sees a read past the end.
        const std::size_t size = std::strlen(c.text);
        const auto bytes = std::make_unique<char[]>(size);
        std::memcpy(bytes.get(), c.text, size);
        std::vector<std::string> found;
        Headings headings(std::string_view(bytes.get(), size));
        while (std::optional<Heading> heading = headings.next()) {
            found.push_back(std::to_string(heading->level) + " " + std::string(heading->title));
        }
        EXPECT_EQ(found, c.headings);
    }
}

}  // namespace
}  // namespace brox
