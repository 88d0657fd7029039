// How many releases a transition counts, over changelogs as people and tools write them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brox/changelog/changelog_summary.h"
#include "brox/words/changelog_text.h"
#include "fixtures.h"

namespace brox {
namespace {

// Builds a version from a literal in the tables below. The parse result is dereferenced unchecked,
// so the text must be one that Version::parse accepts; a mistyped version in a table is undefined
// behaviour, not a failed expectation.
Version v(std::string_view text) {
    return *Version::parse(text);
}

// The count runs over the distinct versions above the old one, up to and including the new one.
// From 1.10.5 to 1.10.10 the fixture gives five: 1.10.6, 1.10.7, 1.10.8, 1.10.9 and 1.10.10. The
// rows vary how those versions are written, what text around them must not be taken for a release,
// and which listed versions are left out.
TEST(release_count, step_counts) {
    // The rows that use this fixture give counts worked out from its entries, so a change to its
    // length stops the test here, before the table, instead of showing up as several wrong counts.
    // An edit that keeps the length gets past this check.
    ASSERT_EQ(brox_test::kSixEntryChangelog.size(), 312u);
    struct Case {
        const char* name;
        // A std::string, so that a row can hold either the shared fixture or a literal of its own.
        // Most literals carry just the headings the row is about, since the count depends on those
        // and not on the notes under them.
        std::string text;
        // The lower bound, itself not counted. It also decides whether pre-releases count: from
        // 1.11.0-rc.1 to 1.11.0 the steps are rc.2 and 1.11.0, while from 1.10.10 the same rc
        // headings add nothing and 1.11.0 is the one step.
        const char* old_version;
        // The upper bound. Entries above it are left out: in the fixture, 1.10.5 to 1.10.8 gives
        // 3, although 1.10.9 and 1.10.10 are listed too.
        const char* new_version;
        // The least a row expects is 1, even for an empty text, because the new version is a step
        // by itself. A row expecting 1 therefore shows that nothing else was counted, not that the
        // new version's heading was found.
        std::uint64_t steps;
    };
    const std::string six(brox_test::kSixEntryChangelog);
    const Case cases[] = {
        {"one step", six, "1.10.9", "1.10.10", 1},
        {"five steps", six, "1.10.5", "1.10.10", 5},
        {"old older than every entry", six, "1.0.0", "1.10.10", 6},
        {"new not the newest entry", six, "1.10.5", "1.10.8", 3},
        // 1.10.10 sorts after 1.10.9 numerically, although not as text.
        {"a newer heading that drops a word of the file's others",
         "# Notes for 1.10.10\n# Notes for 1.10.9\n# Notes for release 1.10.8\n"
         "# Notes for release 1.10.7\n# Notes for release 1.10.6\n",
         "1.10.8", "1.10.10", 2},
        {"numeric not textual order", "## [1.10.10] - 2026-05-16\n## [1.10.9] - 2026-05-15\n",
         "1.10.9", "1.10.10", 1},
        {"short, missing the new entry", "# Changelog\n\n## [1.10.9] - 2026-05-15\n\n- Entry.\n",
         "1.10.9", "1.10.10", 1},
        {"empty", "", "1.10.5", "1.10.10", 1},
        {"no headings", "# Changelog\n\nJust prose about 1.10.10.\n", "1.10.5", "1.10.10", 1},
        {"lines that are not release headings",
         "##[1.10.7] - 2026-05-13\n## [1.10] - 2026-05-15\n## [Unreleased]\n"
         "#### [1.10.8] - 2026-05-14\n    ## [1.10.9] - 2026-05-15\n- ## [1.10.9]\n"
         "[1.10.9]: https://example.com/v1.10.9\nSee 1.10.9 - 2026-05-15.\n"
         "## [1.10.10] - 2026-05-16\n",
         "1.10.5", "1.10.10", 1},
        {"headings in other forms count alike",
         "## [1.10.10] - 2026-05-16\n ## [1.10.9] - 2026-05-15\n### [v1.10.8] - 2026-05-14\n"
         "# 1.10.7 (2026-05-13)\n## 1.10.6 - 2026-05-12\n",
         "1.10.5", "1.10.10", 5},
        {"headings in fenced code are text",
         "## [1.10.10]\n\n```markdown\n## [1.10.9] - 2026-05-15\n```\n\n## [1.10.8]\n", "1.10.5",
         "1.10.10", 2},
        {"a shorter run closes no fence",
         "## [1.10.10]\n~~~~\n## [1.10.9]\n~~~\n## [1.10.8]\n~~~~\n", "1.10.7", "1.10.10", 1},
        {"an indented closing fence with blanks after it",
         "## [1.10.10]\n~~~~\n## [1.10.9]\n   ~~~~~ \n## [1.10.8]\n", "1.10.5", "1.10.10", 2},
        {"marks in the middle of lines start nothing",
         "- Fixes #12, `a` ~b <!-- c\n## [1.10.10]\nAlso in # 1.10.9 too.\n"
         "   ## [1.10.8]\n\t## [1.10.7]\n",
         "1.10.5", "1.10.10", 2},
        {"a fence left open runs to the end", "## [1.10.10]\n```\n## [1.10.9]\n## [1.10.8]\n",
         "1.10.5", "1.10.10", 1},
        {"a backtick line with a backtick after it is no fence",
         "## [1.10.10]\n```a`\n## [1.10.9]\n", "1.10.5", "1.10.10", 2},
        {"headings in an HTML comment are text",
         "## [1.10.10]\n<!--\n## [1.10.9] - a draft\n-->\n## [1.10.8]\n"
         "<!-- ## [1.10.7] -->\n## [1.10.6]\n",
         "1.10.5", "1.10.10", 3},
        // Core numbers beyond 64 bits compare by value; wrapped around, 2^64 would be 0.
        {"core numbers beyond 64 bits",
         "## [99999999999999999999.0.0]\n## [18446744073709551616.0.0]\n"
         "## [18446744073709551615.0.0]\n## [1.0.0]\n",
         "18446744073709551615.0.0", "99999999999999999999.0.0", 2},
        // Pre-releases count for a user on a pre-release; for one on a release, only the
        // installed version counts among them. Newest first, and in the second pass.
        {"pre-releases after a release",
         "## [1.11.0] - x\n## [1.11.0-rc.1] - x\n## [1.10.10] - x\n", "1.10.10", "1.11.0", 1},
        {"pre-releases after a release, oldest first",
         "## [1.10.10]\n## [1.11.0-rc.1]\n## [1.11.0-rc.2]\n## [1.11.0]\n", "1.10.10", "1.11.0", 1},
        {"pre-releases after a pre-release",
         "## [1.11.0]\n## [1.11.0-rc.2]\n## [1.11.0-rc.1]\n## [1.10.10]\n", "1.11.0-rc.1", "1.11.0",
         2},
        {"pre-releases after a pre-release, oldest first",
         "## [1.11.0-rc.1]\n## [1.11.0-rc.2]\n## [1.11.0]\n", "1.11.0-rc.1", "1.11.0", 2},
        {"an installed pre-release counts",
         "## [3.0.0-next.2]\n## [3.0.0-next.1]\n## [2.31.1]\n## [2.31.0]\n", "2.31.0",
         "3.0.0-next.2", 2},
        {"only pre-releases after a release, the installed one unlisted",
         "## [3.0.0-next.2]\n## [3.0.0-next.1]\n## [2.31.0]\n", "2.31.0", "3.0.0", 1},
        // Several versions in one heading, "/" between them, are releases each.
        {"several versions in a heading",
         "## [1.11.0/0.4.0] 2026-05-27\n## [1.10.11/0.3.1] 2026-05-20\n## [1.10.10/0.3.0]\n",
         "1.10.10", "1.11.0", 2},
        {"several versions in a heading, another module's",
         "## [1.11.0/0.4.0] 2026-05-27\n## [1.10.11/0.3.1] 2026-05-20\n## [1.10.10/0.3.0]\n",
         "0.3.0", "0.4.0", 2},
        // Setext headings, and lines ending in a lone CR.
        {"setext headings", "1.10.10\n=======\n\n1.10.9\n------\n- Fixed.\n\n---\n\n1.10.8\n---\n",
         "1.10.5", "1.10.10", 3},
        {"CR line ends", "## [1.10.10]\r## [1.10.9]\r\r## [1.10.8]\r", "1.10.5", "1.10.10", 3},
        {"a release listed twice counts once",
         "## [1.10.10] - 2026-05-16\n## [1.10.10] - 2026-05-16\n## [1.10.9] - 2026-05-15\n",
         "1.10.8", "1.10.10", 2},
        {"oldest first", "## [1.10.8]\n## [1.10.9]\n## [1.10.10]\n", "1.10.7", "1.10.10", 3},
        {"a heading only at the start of a line", "x ## [1.10.9]\n## [1.10.10]\n", "1.10.8",
         "1.10.10", 1},
        {"CRLF line endings", "## [1.10.10] - 2026-05-16\r\n## [1.10.9] - 2026-05-15\r\n", "1.10.8",
         "1.10.10", 2},
        {"entry with no date still counts", "## [1.10.10]\n## [1.10.9]\n", "1.10.8", "1.10.10", 2},
        // The installed version counts, listed or not: a file that stops at 1.10.9 still tells
        // of one more release.
        {"the installed version unlisted", "## [1.10.9]\n## [1.10.8]\n", "1.10.7", "1.10.10", 3},
        {"nothing between, the installed version unlisted", "## [1.10.5]\n", "1.10.5", "1.10.10",
         1},
        // Entries marked as no release are not counted, except the installed version itself.
        {"marked not released",
         "## 1.10.10 (WIP)\n## 1.10.9 (skipped)\n## 1.10.8 - Unreleased\n## 1.10.7 (TBD)\n"
         "## 1.10.6 (not released)\n## 1.10.5\n",
         "1.10.5", "1.10.10", 1},
        {"marked right after its link", "## [1.10.10]\n## [1.10.9](https://x/1.10.9)Unreleased\n",
         "1.10.8", "1.10.10", 1},
        // Each of the other words, one heading each; "next" only as the rest's one word.
        {"marked not released in other words",
         "## 1.10.10\n## 1.10.9 (Next)\n## [1.10.8] - Upcoming\n## 1.10.7 (unpublished)\n"
         "## 1.10.6 - TBC\n## 1.10.5 (planned)\n## 1.10.4 (in progress)\n"
         "## 1.10.3 - In Development\n## 1.10.2 (not yet released)\n## 1.10.1 [WIP]\n"
         "## 1.10.0 (what comes next)\n## 1.9.0\n",
         "1.9.0", "1.10.10", 2},
        {"yanked still counts", "## [1.10.10]\n## [1.10.9] [YANKED]\n", "1.10.8", "1.10.10", 2},
        // Hotfixes and two-part versions take their place among the others.
        {"four-part hotfixes", "## 1.10.10\n## 1.10.9.2\n## 1.10.9.1\n## 1.10.9\n## 1.10.8.1\n",
         "1.10.8", "1.10.10", 5},
        {"a letter hotfix", "## 1.10.10\n## 1.10.9b\n## 1.10.9\n", "1.10.9", "1.10.10", 2},
        // As .NET projects number their releases: a fourth number 0 is the release itself.
        {"four numbers, the last 0", "## 1.10.10.0\n## 1.10.9.0\n## 1.10.8.1\n## 1.10.8.0\n",
         "1.10.8", "1.10.10", 3},
        {"a version written with three numbers and with four",
         "## 1.10.10\n## 1.10.9.0\n## 1.10.9\n## 1.10.8\n", "1.10.8", "1.10.10", 2},
        {"two-part versions", "## 1.11\n## 1.10.10\n## 1.10\n", "1.10.0", "1.11.0", 2},
        {"several versions on one line", "## 1.10.9, 1.10.10\n## 1.10.7,1.10.8\n## 1.10.6\n",
         "1.10.6", "1.10.10", 4},
        {"a brace list", "## 1.10.{7,8,9}\n## 1.10.6\n", "1.10.6", "1.10.10", 4},
        {"plus items under a group heading",
         "# Changelog\n\n## 1.10\n+ **.10**: A fix.\n+ **.9**: Another.\n+ **.8**: A third.\n"
         "## 1.9\n+ **.0**: Old.\n",
         "1.10.8", "1.10.10", 2},
        // In a file without release headings: a list item under a release line is part of it,
        // and a fenced code block is text.
        {"list items under release lines",
         "# Changelog\n\n- 1.10.10 (2026-05-16)\n  - 1.10.9 was never published\n"
         "- 1.10.8 (2026-05-14)\n   - 1.10.7 neither\n- 1.10.6\n",
         "1.10.6", "1.10.10", 2},
        {"release lines around a fenced code block",
         "1.10.10 (2026-05-16)\n- The lock file lists one version a line:\n\n```\n# tool.lock\n\n"
         "1.10.9 widget\n```\n\n1.10.8 (2026-05-14)\n- Faster start.\n",
         "1.10.8", "1.10.10", 1},
        // Indented code, by a tab as by four spaces: the tab reaches column 4 from anywhere
        // before it.
        {"release lines around indented code",
         "1.10.10 (2026-05-16)\n- The cache moved. Before upgrading:\n\n"
         "\t1.10.9 or older: run tool migrate\n\n    1.10.9 or older: run tool migrate\n\n"
         "  \t1.10.9 or older: run tool migrate\n\n1.10.8 (2026-05-14)\n- Faster start.\n",
         "1.10.8", "1.10.10", 1},
    };
    for (const Case& c : cases) {
        // The old version comes first, then the new one. Both have the same type, so swapping them
        // would compile and turn the bounds around.
        ChangelogSummary summary = summarize_changelog(c.text, v(c.old_version), v(c.new_version));
        // An expectation and not an assertion, so one wrong row does not hide the rows after it.
        // The row's name is the sole clue to which text failed, so each name has to stay distinct.
        EXPECT_EQ(summary.step_count, c.steps) << c.name;
    }
}

// Each line end of `text` (LF) as CRLF, as a lone CR, or as the three in turn (in an order in
// which no CR comes just before an LF, which would make the two one CRLF).
std::string with_line_ends(std::string_view text, std::string_view style) {
    // Blank lines are where the order matters. Three LFs in a row become CR, CR LF, LF, which
    // still reads as three line ends; when the cycle starts again, a CR after an LF is a separate
    // end as well. Were LF to follow CR, a blank line would vanish, and a text could lose the gap
    // between a heading and its notes.
    const std::string_view mixed[] = {"\r", "\r\n", "\n"};
    std::string out;
    // Counts the line ends written in the mixed style, from 0 on each call, so the first line of a
    // mixed text ends in a lone CR.
    std::size_t line = 0;
    for (char c : text) {
        // Everything but LF is copied as it is, so the input must have plain LF ends. A CR already
        // in it would stay and, in the CRLF style, give CR CR LF, one line end too many.
        if (c != '\n') {
            out += c;
        } else {
            // The style is itself the string to write, except for the word "mixed", which picks
            // the next of the three. The counter moves in that branch alone.
            out += style == "mixed" ? mixed[line++ % 3] : style;
        }
    }
    return out;
}

// Small changelogs as people and tools write them, counted from 1.1.0 up to 1.2.0. Each is read
// with LF, CRLF, CR and mixed line ends, and with and without a byte-order mark before it.
TEST(release_count, each_family_of_changelog) {
    // Unlike the rows above, these carry no versions: each text is read from 1.1.0 to 1.2.0. They
    // add the two dates, which depend on the right heading being matched with the right version.
    struct Family {
        const char* name;
        // Written with LF ends alone, as with_line_ends needs; the other line ends are made from
        // it in the loop below.
        const char* text;
        std::uint64_t steps;
        // The date of the 1.1.0 entry. That entry is not a step, so a reader that missed it would
        // still count 2; this date and the listed flag are what show it was found.
        const char* old_date;
        // The date of the 1.2.0 entry in the form YYYY-MM-DD, however the text writes it: "May
        // 17th, 2026" and "17.05.2026", day first, both become 2026-05-17. A text without dates,
        // as in the changesets row, gives "unknown".
        const char* new_date;
    };
    // A new row needs entries for 1.1.0, 1.1.1 and 1.2.0, because the loop expects both ends to be
    // listed and nothing to be reported as lacking. A yanked 1.1.1 still counts, as the first row
    // shows.
    const Family families[] = {
        {"Keep a Changelog",
         "# Changelog\n\n"
         "All notable changes to this project will be documented in this file.\n\n"
         "The format is based on [Keep a Changelog](https://keepachangelog.com/en/1.1.0/),\n"
         "and this project adheres to [Semantic Versioning](https://semver.org/)."
         "\n\n"
         "## [Unreleased]\n\n### Added\n\n- A --json flag.\n\n"
         "## [1.2.0] - 2026-05-17\n\n### Added\n\n- Dark mode.\n\n"
         "### Fixed\n\n- A crash on start.\n\n"
         "## [1.1.1] - 2026-05-10 [YANKED]\n\n### Fixed\n\n- A typo.\n\n"
         "## [1.1.0] - 2026-05-01\n\n### Changed\n\n- Faster start.\n\n"
         "[unreleased]: https://github.com/o/r/compare/v1.2.0...HEAD\n"
         "[1.2.0]: https://github.com/o/r/compare/v1.1.1...v1.2.0\n"
         "[1.1.1]: https://github.com/o/r/compare/v1.1.0...v1.1.1\n"
         "[1.1.0]: https://github.com/o/r/releases/tag/v1.1.0\n",
         2, "2026-05-01", "2026-05-17"},
        {"conventional-changelog, angular preset",
         "<a name=\"1.2.0\"></a>\n"
         "# [1.2.0](https://github.com/o/r/compare/v1.1.1...v1.2.0) (2026-05-17)\n\n\n"
         "### Bug Fixes\n\n"
         "* **parser:** accept empty input ([a1b2c3d](https://github.com/o/r/commit/a1b2c3d))\n"
         "\n\n### Features\n\n"
         "* **cli:** add dark mode ([e4f5a6b](https://github.com/o/r/commit/e4f5a6b)), closes "
         "[#12](https://github.com/o/r/issues/12)\n\n\n\n"
         "## [1.1.1](https://github.com/o/r/compare/v1.1.0...v1.1.1) (2026-05-10)\n\n\n"
         "### Bug Fixes\n\n* fix a typo ([c7d8e9f](https://github.com/o/r/commit/c7d8e9f))\n"
         "\n\n\n"
         "# [1.1.0](https://github.com/o/r/compare/v1.0.0...v1.1.0) (2026-05-01)\n\n\n"
         "### Performance Improvements\n\n* start faster ([0a1b2c3](https://github.com/o/r/"
         "commit/0a1b2c3))\n\n\n\n"
         "# 1.0.0 (2026-04-20)\n\n\n### Features\n\n* first release\n",
         2, "2026-05-01", "2026-05-17"},
        {"standard-version",
         "# Changelog\n\n"
         "All notable changes to this project will be documented in this file. See "
         "[standard-version](https://github.com/conventional-changelog/standard-version) for "
         "commit guidelines.\n\n"
         "## [1.2.0](https://github.com/o/r/compare/v1.1.1...v1.2.0) (2026-05-17)\n\n\n"
         "### Features\n\n* add dark mode ([e4f5a6b](https://github.com/o/r/commit/e4f5a6b))"
         "\n\n"
         "### [1.1.1](https://github.com/o/r/compare/v1.1.0...v1.1.1) (2026-05-10)\n\n\n"
         "### Bug Fixes\n\n* fix a typo ([c7d8e9f](https://github.com/o/r/commit/c7d8e9f))\n"
         "\n"
         "## [1.1.0](https://github.com/o/r/compare/v1.0.0...v1.1.0) (2026-05-01)\n\n\n"
         "### Features\n\n* start faster ([0a1b2c3](https://github.com/o/r/commit/0a1b2c3))\n"
         "\n"
         "## 1.0.0 (2026-04-20)\n",
         2, "2026-05-01", "2026-05-17"},
        {"release-please",
         "# Changelog\n\n"
         "## [1.2.0](https://github.com/o/r/compare/v1.1.1...v1.2.0) (2026-05-17)\n\n\n"
         "### Features\n\n"
         "* add dark mode ([#34](https://github.com/o/r/issues/34)) "
         "([e4f5a6b](https://github.com/o/r/commit/e4f5a6b))\n\n"
         "## [1.1.1](https://github.com/o/r/compare/v1.1.0...v1.1.1) (2026-05-10)\n\n\n"
         "### Bug Fixes\n\n"
         "* fix a typo ([#33](https://github.com/o/r/issues/33)) "
         "([c7d8e9f](https://github.com/o/r/commit/c7d8e9f))\n\n"
         "## [1.1.0](https://github.com/o/r/compare/v1.0.0...v1.1.0) (2026-05-01)\n\n\n"
         "### Features\n\n* start faster\n\n"
         "## 1.0.0 (2026-04-20)\n\n\n### Features\n\n* first release\n",
         2, "2026-05-01", "2026-05-17"},
        {"changesets",
         "# my-plugin\n\n"
         "## 1.2.0\n\n### Minor Changes\n\n- e4f5a6b: Add dark mode.\n\n"
         "### Patch Changes\n\n- Updated dependencies [e4f5a6b]\n  - @o/core@2.3.1\n\n"
         "## 1.1.1\n\n### Patch Changes\n\n- c7d8e9f: Fix a typo.\n\n"
         "## 1.1.0\n\n### Minor Changes\n\n- 0a1b2c3: Start faster.\n",
         2, "unknown", "unknown"},
        // Hand-written in the style of reStructuredText, its headings underlined: the newest
        // release heads the file.
        {"setext headings",
         "1.2.0 (2026-05-17)\n==================\n\n- Dark mode.\n- A fix for\n  long lines.\n\n"
         "1.1.1 (2026-05-10)\n------------------\n\nBug fixes:\n\n- A typo.\n\n"
         "1.1.0 (2026-05-01)\n------------------\n\n- Faster start.\n\n"
         "----\n\nOlder releases are in HISTORY.md.\n",
         2, "2026-05-01", "2026-05-17"},
        {"setext headings with a word before the version and month names",
         "Changelog\n=========\n\nAll notable changes.\n\n"
         "Release 1.2.0 (May 17th, 2026)\n------------------------------\n\n* Dark mode.\n\n"
         "Release 1.1.1 (May 10th, 2026)\n------------------------------\n\n* A typo.\n\n"
         "Release 1.1.0 (May 1st, 2026)\n-----------------------------\n\n* Faster start.\n",
         2, "2026-05-01", "2026-05-17"},
        {"dotted dates",
         "## [1.2.0] - 17.05.2026\n\n### Added\n\n- Dark mode.\n\n"
         "## [1.1.1] - 10.05.2026\n\n### Fixed\n\n- A typo.\n\n"
         "## [1.1.0] - 01.05.2026\n\n### Changed\n\n- Faster start.\n",
         2, "2026-05-01", "2026-05-17"},
        // From 1.1.0, a release, the pre-releases of 1.2.0 are not releases the user has seen.
        {"pre-releases",
         "# Changelog\n\n"
         "## 1.2.0 (2026-05-17)\n\n- Dark mode, final.\n\n"
         "## 1.2.0-next.3 (2026-05-15)\n\n- Dark mode, contrast.\n\n"
         "## 1.2.0-next.2 (2026-05-13)\n\n- Dark mode, menus.\n\n"
         "## 1.2.0-next.1 (2026-05-12)\n\n- Dark mode, first cut.\n\n"
         "## 1.1.1 (2026-05-10)\n\n- A typo.\n\n"
         "## 1.1.0 (2026-05-01)\n\n- Faster start.\n",
         2, "2026-05-01", "2026-05-17"},
        // A repository of several modules released together.
        {"several versions in a heading",
         "## [1.2.0/0.9.0/0.20.0] 2026-05-17\n\n- Dark mode.\n\n"
         "## [1.1.1/0.8.1/0.19.1] 2026-05-10\n\n- A typo.\n\n"
         "## [1.1.0/0.8.0/0.19.0] 2026-05-01\n\n- Faster start.\n",
         2, "2026-05-01", "2026-05-17"},
        // Releases on lines of their own, the first right under the title.
        {"release lines",
         "# Changelog\n1.2.0 (2026-05-17)\n- Dark mode.\n\n"
         "1.1.1 (2026-05-10)\n- A typo.\n\n"
         "1.1.0 (2026-05-01)\n- Faster start.\n",
         2, "2026-05-01", "2026-05-17"},
        {"a word before the version, month names",
         "# 1.2.0 (July 20th, 2026)\n\n- Dark mode.\n\n"
         "## Version 1.1.1 - Jul 10, 2026\n\n- A typo.\n\n"
         "## Version 1.1.0 (6th July, 2026)\n\n- Faster start.\n",
         2, "2026-07-06", "2026-07-20"},
    };
    // Twelve families, four kinds of line end, with and without the mark: 96 readings. What is
    // expected is the same for all eight readings of a family, so a difference between them points
    // to line splitting or to the mark, not to the headings.
    for (const Family& family : families) {
        for (const char* style : {"\n", "\r\n", "\r", "mixed"}) {
            for (bool byte_order_mark : {false, true}) {
                // The trace is attached to each expectation in this scope, which is why none of
                // them carries a message. PrintToString shows the line end as an escape; written
                // raw, a CR would garble the failure output.
                SCOPED_TRACE(::testing::Message()
                             << family.name << ", line ends " << ::testing::PrintToString(style)
                             << (byte_order_mark ? ", after a byte-order mark" : ""));
                // The mark goes in after the line ends are converted, directly before the first
                // character. Several texts open with the 1.2.0 heading itself, for example "##
                // [1.2.0] - 17.05.2026", and there a mark taken as part of the line would keep it
                // from being seen as a heading.
                const std::string text =
                    (byte_order_mark ? "\xEF\xBB\xBF" : "") + with_line_ends(family.text, style);
                ChangelogSummary summary = summarize_changelog(text, v("1.1.0"), v("1.2.0"));
                // This alone would not notice a lost 1.2.0 heading: the new version counts even
                // when unlisted, so 1.1.1 and 1.2.0 would still make 2. The checks after it cover
                // that.
                EXPECT_EQ(summary.step_count, family.steps);
                EXPECT_EQ(summary.old_entry.date, family.old_date);
                EXPECT_EQ(summary.new_entry.date, family.new_date);
                // For the family without dates, "unknown" is also what an entry that was not found
                // would give, so the date checks prove nothing there and these flags have to.
                EXPECT_TRUE(summary.old_entry.listed && summary.new_entry.listed);
                // With both ends listed there is no shortfall to tell the user about, so the text
                // must be empty. It is given the same two versions as the summary was made with.
                EXPECT_EQ(changelog_shortfall_text(summary, v("1.1.0"), v("1.2.0")), "");
            }
        }
    }
}

}  // namespace
}  // namespace brox
