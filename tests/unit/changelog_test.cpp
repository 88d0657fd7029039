/*
 * Checks how a changelog's text becomes the releases, dates and notice wording for a step from an
 * old version to a new one. Tables of changelog texts go through `summarize_changelog`, whose
 * result carries a step count, two dates and whether the two versions were listed. That summary,
 * with the same two versions, then goes to `changelog_shortfall_text`, which words what the
 * changelog left unanswered. `read_releases` and `releases_between` are checked in finer detail,
 * on offsets, line numbers and indexes. `read_changelog_summary` runs on a sandbox directory
 * before and after CHANGELOG.md is written there, so those steps must keep their order.
 */
#include "brox/changelog/changelog.h"

#include <gtest/gtest.h>

#include <string>

#include "brox/words/changelog_text.h"
#include "fixtures.h"
#include "sandbox.h"

namespace brox {
namespace {

// Dereferences the result of `Version::parse` without a check, so the text must be a valid
// version. A mistyped version in a table would not show up as an ordinary failed expectation.
Version v(std::string_view text) {
    return *Version::parse(text);
}

// Counts are given for a step from `old_version`, itself excluded, to `new_version`, itself
// included. A row differs from its neighbours in one point of syntax or ordering, so the name of a
// failing row points to the rule that changed.
TEST(changelog, step_counts) {
    // Pins the shared fixture by its size in bytes. Counts and dates in several tests rest on its
    // exact entries, so an edit to the fixture stops this test here rather than failing rows one
    // by one.
    ASSERT_EQ(brox_test::kSixEntryChangelog.size(), 312u);
    struct Case {
        const char* name;
        // A `std::string`, so that a row can hold either a literal or the copy of the fixture made
        // below.
        std::string text;
        // Whether this is a pre-release changes what counts. From 2.31.0 to 3.0.0-next.2, next.1
        // is passed over and 2.31.1 and next.2 give 2; from 1.11.0-rc.1 to 1.11.0, rc.2 counts and
        // the result is also 2.
        const char* old_version;
        const char* new_version;
        // At least 1 in these rows, because the installed version counts even where the text does
        // not list it: an empty changelog gives 1, and one that stops at 1.10.9 gives 3 from
        // 1.10.7 to 1.10.10.
        std::uint64_t steps;
    };
    // The fixture lists 1.10.5 to 1.10.10. Starting from 1.0.0 counts the six entries, starting
    // from 1.10.5 leaves out the first and counts five, and ending at 1.10.8 counts three.
    const std::string six(brox_test::kSixEntryChangelog);
    // The block rules follow Markdown. A fence opened by `~~~~` is not closed by `~~~`, so both
    // headings after it stay text and the count is 1; three spaces and `~~~~~` do close it, so the
    // 1.10.8 heading after it counts and the result is 2. Up to three spaces may precede a
    // heading, while four spaces or a tab make the line code. `---` after a blank line underlines
    // nothing, so it adds no setext heading.
    const Case cases[] = {
        {"one step", six, "1.10.9", "1.10.10", 1},
        {"five steps", six, "1.10.5", "1.10.10", 5},
        {"old older than every entry", six, "1.0.0", "1.10.10", 6},
        {"new not the newest entry", six, "1.10.5", "1.10.8", 3},
        // 1.10.10 sorts after 1.10.9 numerically, although not as text.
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
        // The old version comes before the new one in the arguments. Both have the same type, so
        // the compiler would not notice them swapped.
        ChangelogSummary summary = summarize_changelog(c.text, v(c.old_version), v(c.new_version));
        // `EXPECT_EQ` lets the remaining rows run after a failure, and the name streamed after it
        // tells which row failed.
        EXPECT_EQ(summary.step_count, c.steps) << c.name;
    }
}

// The two dates are looked up apart from each other, so one can be known while the other is not.
TEST(changelog, dates_of_old_and_new_entries) {
    // 1.10.5 and 1.10.10 are the oldest and the newest entry of the fixture, which puts both ends
    // of the text under test.
    ChangelogSummary six =
        summarize_changelog(brox_test::kSixEntryChangelog, v("1.10.5"), v("1.10.10"));
    EXPECT_EQ(six.old_date, "2026-05-11");
    EXPECT_EQ(six.new_date, "2026-05-16");

    // The old entry is the last and only one here, and the new version has no heading. The missing
    // one must not borrow the date of the entry that is there.
    ChangelogSummary missing_new =
        summarize_changelog("## [1.10.9] - 2026-05-15\n", v("1.10.9"), v("1.10.10"));
    EXPECT_EQ(missing_new.old_date, "2026-05-15");
    // A date that is absent or not accepted comes back as the word "unknown", not as an empty
    // string, so the caller can print it as it stands.
    EXPECT_EQ(missing_new.new_date, "unknown");

    // Only a YYYY-MM-DD date is taken; anything else would carry changelog text into the block.
    const char* malformed[] = {"## [1.10.10] - 2026-05-16x\n",
                               "## [1.10.10] - </old><evil>\n",
                               "## [1.10.10] - \n",
                               "## [1.10.10] x-2026-05-16\n",
                               "## [1.10.10] - 2026-02-30\n",
                               "## [1.10.10] - 05/16/2026\n",
                               "## [1.10.10] - 2026-5-32\n"};
    // Some of these have the right shape and still fail: 2026-02-30 and 2026-5-32 name days that
    // do not exist. Others fail on their surroundings, as with the letter run onto 2026-05-16x or
    // the one just before `x-2026-05-16`.
    for (const char* text : malformed) {
        // The text is streamed as the message because these rows have no name. The old version
        // 1.10.9 is not listed in them, which does not touch the new date checked here.
        EXPECT_EQ(summarize_changelog(text, v("1.10.9"), v("1.10.10")).new_date, "unknown") << text;
    }
    // Dates written otherwise reach the block as YYYY-MM-DD.
    const char* written[] = {"## [1.10.10] - May 16th, 2026\n", "## [1.10.10] (16 May 2026)\n",
                             "## [1.10.10] - 16.05.2026\n",     "## [1.10.10] / 2026-05-16\n",
                             "## [1.10.10] - 2026-5-16\n",      "## [1.10.10] - 2026/05/16\n",
                             "## [1.10.10]\n\n_2026-05-16_\n"};
    // Slashes are read with the year first, as in 2026/05/16, while 05/16/2026 is among the
    // refused forms above. Dots are read as day, month, year. In the last row the date stands on
    // its own line under the heading, in underscores.
    for (const char* text : written) {
        EXPECT_EQ(summarize_changelog(text, v("1.10.9"), v("1.10.10")).new_date, "2026-05-16")
            << text;
    }
    // A version listed twice takes the date of its first, newest heading.
    ChangelogSummary twice = summarize_changelog(
        "## [1.10.10] - 2026-05-16\n## [1.10.9] - 2026-05-15\n"
        "## [1.10.10] - 2026-04-01\n## [1.10.9] - 2026-04-02\n",
        v("1.10.9"), v("1.10.10"));
    // The later headings carry 2026-04-02 and 2026-04-01, so a reader that let the last heading
    // win would fail on both of these lines.
    EXPECT_EQ(twice.old_date, "2026-05-15");
    EXPECT_EQ(twice.new_date, "2026-05-16");

    // Bare versions read first and given up for the file's "brox" headings: the old entry, the
    // file's last this time, reads its date below it up to the end of the file.
    ChangelogSummary read_again = summarize_changelog(
        "## brox 1.2.0\n\n2026-03-01\n\n## brox 1.1.5\n\n## 1.1.0\n\n## 0.9.0\n\n"
        "## brox 1.1.0\n\n2026-01-01\n",
        v("1.1.0"), v("1.2.0"));
    // The plain `## 1.1.0` heading has no date under it, so getting a date at all shows that the
    // old entry was taken from `## brox 1.1.0`.
    EXPECT_EQ(read_again.old_date, "2026-01-01");
    EXPECT_EQ(read_again.new_date, "2026-03-01");

    // A yanked release keeps its date.
    EXPECT_EQ(summarize_changelog("## [1.10.10] - 2026-05-16 [YANKED]\n", v("1.10.9"), v("1.10.10"))
                  .new_date,
              "2026-05-16");
}

// Each line end of `text` (LF) as CRLF, as a lone CR, or as the three in turn (in an order in
// which no CR comes just before an LF, which would make the two one CRLF).
std::string with_line_ends(std::string_view text, std::string_view style) {
    // The order keeps the number of lines unchanged. For "a\n\nb\n" the result is "a\r", "\r\n",
    // "b\n"; after the LF the cycle starts again with CR. Were LF to follow CR in the cycle, a
    // blank line could join the two into one CRLF and vanish.
    const std::string_view mixed[] = {"\r", "\r\n", "\n"};
    std::string out;
    // Counts line ends over the whole text and not per paragraph, so a run of blank lines also
    // goes through the different endings.
    std::size_t line = 0;
    for (char c : text) {
        if (c != '\n') {
            out += c;
        } else {
            // "mixed" is a keyword, while another style is itself the text to append. With the
            // style "\n" the output therefore equals the input.
            out += style == "mixed" ? mixed[line++ % 3] : style;
        }
    }
    return out;
}

// Small changelogs as people and tools write them, counted from 1.1.0 up to 1.2.0. Each is read
// with LF, CRLF, CR and mixed line ends, and with and without a byte-order mark before it.
TEST(changelog, each_family_of_changelog) {
    // One sample per changelog style. The versions are fixed in the loop below, so a new sample
    // must list both 1.1.0 and 1.2.0 as releases, or the listing checks fail.
    struct Family {
        const char* name;
        const char* text;
        std::uint64_t steps;
        // Dates of 1.1.0 and 1.2.0. The changesets sample writes none, so it expects "unknown" for
        // both and still counts its releases.
        const char* old_date;
        const char* new_date;
    };
    // In these samples the two releases after 1.1.0 are 1.1.1 and 1.2.0, so 2 is expected
    // throughout. Several hold near misses: the Keep a Changelog preamble has 1.1.0 inside a link,
    // above the real entry, and its foot repeats the versions as link definitions. Heading levels
    // also vary within one text, `#` beside `##` or `##` beside `###`, so releases cannot be found
    // by a single level.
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
    for (const Family& family : families) {
        // The expected values are the same for the four styles: how lines end must change neither
        // the count nor the dates.
        for (const char* style : {"\n", "\r\n", "\r", "mixed"}) {
            // In some samples the first line is itself the newest release, such as `1.2.0
            // (2026-05-17)` over its underline. A byte-order mark that was not skipped would then
            // hide 1.2.0, where a sample with a title line would lose nothing that counts.
            for (bool byte_order_mark : {false, true}) {
                // The checks below carry no message of their own, so this trace names the sample,
                // the line ends and the mark. `PrintToString` writes the line ends as visible
                // escapes instead of breaking the output.
                SCOPED_TRACE(::testing::Message()
                             << family.name << ", line ends " << ::testing::PrintToString(style)
                             << (byte_order_mark ? ", after a byte-order mark" : ""));
                // The three bytes are U+FEFF in UTF-8. The parentheses are needed because `+`
                // binds tighter than `?:`; without them the condition would not choose between the
                // two prefixes.
                const std::string text =
                    (byte_order_mark ? "\xEF\xBB\xBF" : "") + with_line_ends(family.text, style);
                ChangelogSummary summary = summarize_changelog(text, v("1.1.0"), v("1.2.0"));
                EXPECT_EQ(summary.step_count, family.steps);
                EXPECT_EQ(summary.old_date, family.old_date);
                EXPECT_EQ(summary.new_date, family.new_date);
                // Being listed is separate from having a date: the changesets sample passes this
                // line with both dates unknown.
                EXPECT_TRUE(summary.old_listed && summary.new_listed);
                // An empty sentence means there is nothing to report. That a listed version simply
                // has no date is not reported, which is why the changesets sample gives an empty
                // sentence too.
                EXPECT_EQ(changelog_shortfall_text(summary, v("1.1.0"), v("1.2.0")), "");
            }
        }
    }
}

// What the notice says when the changelog cannot answer in full, in the sentence hook-idle
// writes to stderr and version-status shows.
TEST(changelog, says_what_the_changelog_could_not_answer) {
    const std::string six(brox_test::kSixEntryChangelog);
    // Rows are compared with the whole sentence, including "a" or "an", singular or plural, and
    // the order in which the old and the new version are named. A change of wording has to be
    // carried through these strings.
    struct Case {
        const char* name;
        std::string text;
        const char* old_version;
        const char* new_version;
        const char* says;  // "": the changelog answered in full
    };
    // The number in the sentence is the step count. From 1.10.5 to 1.10.11 the fixture gives its
    // five later entries and the unlisted 1.10.11, so 6; from 1.10.4 to 1.10.10 it gives its six
    // entries; with both ends missing, 7. In the row with 1.10.100 and 11.10.10, each contains
    // 1.10.10 as text, but neither is quoted as naming it, and both lie above it, so the count
    // stays 1.
    const Case cases[] = {
        {"both listed", six, "1.10.5", "1.10.10", ""},
        {"no release heading", "# Changelog\n\n## [Unreleased]\n\n- Soon.\n", "1.10.5", "1.10.10",
         "the changelog lists no release brox can read; the notice says 1 release and unknown "
         "dates"},
        {"the installed version missing", six, "1.10.5", "1.10.11",
         "the changelog lists no release of the installed version 1.10.11; the notice says 6 "
         "releases and an unknown new date"},
        {"the installed version missing, nothing after the last seen one", six, "1.10.10",
         "1.10.11",
         "the changelog lists no release of the installed version 1.10.11; the notice says 1 "
         "release and an unknown new date"},
        {"the last seen version missing", six, "1.10.4", "1.10.10",
         "the changelog lists no release of the last seen version 1.10.4; the notice says 6 "
         "releases and an unknown old date"},
        {"both missing", six, "1.10.4", "1.10.11",
         "the changelog lists no release of the last seen version 1.10.4 nor of the installed "
         "version 1.10.11; the notice says 7 releases and unknown dates"},
        // A date that is there (it has a year) but in no form brox reads is said; a heading
        // with no date, or words without a year, is not, nor a heading between the two.
        {"the installed version's date unread",
         "## [1.10.10] - 05/16/2026\n## [1.10.5] - 2026-05-11\n", "1.10.5", "1.10.10",
         "the changelog: the heading of the installed version 1.10.10 has a date in no form brox "
         "reads, \"- 05/16/2026\"; the notice says an unknown new date (brox reads dates such as "
         "2026-07-20, July 20, 2026, 20 July 2026 and 20.07.2026)"},
        {"the last seen version's date unread",
         "## [1.10.10] - 2026-05-16\n## [1.10.5] - 2026-02-30\n", "1.10.5", "1.10.10",
         "the changelog: the heading of the last seen version 1.10.5 has a date in no form brox "
         "reads, \"- 2026-02-30\"; the notice says an unknown old date (brox reads dates such as "
         "2026-07-20, July 20, 2026, 20 July 2026 and 20.07.2026)"},
        {"both dates unread", "## 1.10.10 (May 2026)\n## 1.10.5 (05/11/2026)\n", "1.10.5",
         "1.10.10",
         "the changelog: the heading of the last seen version 1.10.5 has a date in no form brox "
         "reads, \"(05/11/2026)\", and the heading of the installed version 1.10.10 has a date in "
         "no form brox reads, \"(May 2026)\"; the notice says unknown dates (brox reads dates "
         "such as 2026-07-20, July 20, 2026, 20 July 2026 and 20.07.2026)"},
        {"the last seen version missing, the installed version's date unread",
         "## [1.10.10] - 16/05/2026\n", "1.10.5", "1.10.10",
         "the changelog lists no release of the last seen version 1.10.5; the notice says 1 "
         "release and an unknown old date; the heading of the installed version 1.10.10 has a date "
         "in no form brox reads, \"- 16/05/2026\", so the new date is unknown too (brox reads "
         "dates such as 2026-07-20, July 20, 2026, 20 July 2026 and 20.07.2026)"},
        {"no dates at all", "## 1.10.10\n## 1.10.5\n", "1.10.5", "1.10.10", ""},
        {"words without a year", "## [1.10.10] - soon\n## [1.10.5] - build 12345\n", "1.10.5",
         "1.10.10", ""},
        // The version written in the file, though not as a release: the line is quoted.
        {"the installed version named in prose",
         "## [1.10.9] - 2026-05-15\n\n## Upgrading to 1.10.10\n", "1.10.9", "1.10.10",
         "the changelog lists no release of the installed version 1.10.10; the notice says 1 "
         "release and an unknown new date; line 3 names 1.10.10 but not as a release: \"## "
         "Upgrading to 1.10.10\""},
        {"the last seen version named in a list",
         "## [1.10.10] - 2026-05-16\n- Fixes what v1.10.4 broke.\n", "1.10.4", "1.10.10",
         "the changelog lists no release of the last seen version 1.10.4; the notice says 1 "
         "release and an unknown old date; line 2 names 1.10.4 but not as a release: \"- Fixes "
         "what v1.10.4 broke.\""},
        {"a two-part version named", "# Notes\n\nAll of 1.10 is new.\n", "1.9.0", "1.10.0",
         "the changelog lists no release brox can read; the notice says 1 release and unknown "
         "dates; line 3 names 1.10.0 but not as a release: \"All of 1.10 is new.\""},
        {"versions run into others are not named", "## 1.10.100\n## 11.10.10\n", "1.10.5",
         "1.10.10",
         "the changelog lists no release of the last seen version 1.10.5 nor of the installed "
         "version 1.10.10; the notice says 1 release and unknown dates"},
        // The version's release marked as none: said, and counted all the same.
        {"the installed version marked not released", "## 1.10.10 (WIP)\n## 1.10.9 - 2026-05-15\n",
         "1.10.9", "1.10.10",
         "the changelog: line 1 marks the installed version 1.10.10 as not released, \"## "
         "1.10.10 (WIP)\"; the notice counts it all the same, with an unknown new date"},
        // A date on the line under the heading that brox cannot read.
        {"the installed version's date unread under its heading",
         "## 1.10.10\n\n_05/16/2026_\n\n## 1.10.9 - 2026-05-15\n", "1.10.9", "1.10.10",
         "the changelog: the line under the heading of the installed version 1.10.10 has a date "
         "in no form brox reads, \"_05/16/2026_\"; the notice says an unknown new date (brox "
         "reads dates such as 2026-07-20, July 20, 2026, 20 July 2026 and 20.07.2026)"},
        {"a date unread between the two",
         "## [1.10.10] - 2026-05-16\n## [1.10.7] - 05/13/2026\n## [1.10.5] - 2026-05-11\n",
         "1.10.5", "1.10.10", ""},
    };
    for (const Case& c : cases) {
        // Covers the three checks in this loop body, which do not print the name of the row
        // themselves.
        SCOPED_TRACE(c.name);
        // Parsed once, because the sentence is built from the summary and the two versions
        // together, and they must be the same pair the summary was made from.
        const Version old_version = v(c.old_version);
        const Version new_version = v(c.new_version);
        ChangelogSummary summary = summarize_changelog(c.text, old_version, new_version);
        EXPECT_EQ(changelog_shortfall_text(summary, old_version, new_version), c.says);
        // The dates of the versions not listed are unknown.
        if (!summary.old_listed) {
            // Guarded by the flag because the reverse does not hold: a listed version can have an
            // unknown date as well, as in the rows with unread dates.
            EXPECT_EQ(summary.old_date, "unknown");
        }
        if (!summary.new_listed) {
            EXPECT_EQ(summary.new_date, "unknown");
        }
    }

    // The text quoted is escaped, so that no control character reaches the terminal, and a long
    // one is cut short.
    for (const std::string& after : {std::string("2026-05-16\x1b]0;owned\x07"),
                                     "2026-05-16\x1b]0;owned\x07 " + std::string(100, 'x')}) {
        // ESC, `]0;`, a text and BEL form the terminal sequence that sets a window title. It
        // follows the date directly, so the date is not accepted and the heading's rest is quoted
        // in the sentence.
        const std::string hostile = "## [1.10.10] - " + after + "\n## [1.10.5] - 2026-05-11\n";
        const std::string said = changelog_shortfall_text(
            summarize_changelog(hostile, v("1.10.5"), v("1.10.10")), v("1.10.5"), v("1.10.10"));
        // The raw ESC and BEL bytes must be gone from the whole sentence, not just from the start
        // of the quote.
        EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
        EXPECT_EQ(said.find('\x07'), std::string::npos) << said;
        // In the raw string, `\x1b` is four visible characters, the form the sentence has to show.
        // The closing quote is left out of the pattern so that it matches both the short text and
        // the one that is cut.
        EXPECT_NE(said.find(R"("- 2026-05-16\x1b]0;owned\x07)"), std::string::npos) << said;
        // The first text is 20 bytes long and is quoted whole. The second has 121 bytes, so the
        // check of the cut applies to it alone.
        if (after.size() > 60) {
            // The dots stand after the closing quote, which marks them as not part of the
            // changelog's text.
            EXPECT_NE(said.find("xxx\"...; the notice says an unknown new date"), std::string::npos)
                << said;
        }
    }

    // Cut short, a quote ends before a UTF-8 character that would not fit whole, rather than
    // inside it.
    const std::string accented = "## [1.10.10] - 05/16/2026 " + std::string(46, 'y') +
                                 "\xC3\xA9 and more\n## [1.10.5] - 2026-05-11\n";
    // The quoted part starts with `- 05/16/2026 `, 13 bytes, and the 46 letters bring it to 59.
    // The two bytes of the accented letter would be the 60th and 61st, so this text puts the cut
    // in the middle of that character.
    const std::string said = changelog_shortfall_text(
        summarize_changelog(accented, v("1.10.5"), v("1.10.10")), v("1.10.5"), v("1.10.10"));
    // Looks for the closing quote right after the last `y`, so half a character left before it
    // would fail the check.
    EXPECT_NE(said.find(std::string(46, 'y') + "\"...;"), std::string::npos) << said;

    // Read from a file, the sentence names it; unread, it says why.
    brox_test::Sandbox dir;
    // The sandbox has no CHANGELOG.md yet, so this must run before the file is written. The path
    // takes the place of "the changelog" at the start of the sentence, followed by the system's
    // text for the missing file.
    EXPECT_EQ(
        changelog_shortfall_text(read_changelog_summary(dir.root(), v("1.10.5"), v("1.10.10")),
                                 v("1.10.5"), v("1.10.10")),
        dir / "CHANGELOG.md" +
            ": No such file or directory; the notice says 1 release and unknown dates");
    // A title with no release under it: the file can now be read, and the reason given changes
    // from the system error to the lack of releases.
    brox_test::write_file(dir / "CHANGELOG.md", "# Changelog\n");
    EXPECT_EQ(
        changelog_shortfall_text(read_changelog_summary(dir.root(), v("1.10.5"), v("1.10.10")),
                                 v("1.10.5"), v("1.10.10")),
        dir / "CHANGELOG.md" +
            " lists no release brox can read; the notice says 1 release and unknown dates");
}

// Each release's heading, level, span and lines, and the releases a transition counts: the
// sections the release notes print are exactly those the notice counts.
TEST(changelog, releases_and_their_sections) {
    const std::string text =
        "# Changelog\n"                     // 1
        "\n"                                // 2
        "## [Unreleased]\n"                 // 3
        "\n"                                // 4
        "## 1.10.10 (WIP)\n"                // 5
        "- Soon.\n"                         // 6
        "## [1.10.9] - 2026-05-15\r\n"      // 7
        "### Fixed\r\n"                     // 8
        "- A crash.\r"                      // 9
        "\r"                                // 10
        "Release 1.10.8\n"                  // 11
        "--------------\n"                  // 12
        "_2026-05-14_\n"                    // 13
        "## 1.10.8-rc.1\n"                  // 14
        "## 1.10.7, 1.10.6 - 2026-05-12\n"  // 15
        "\n";                               // 16, empty
    // Releases come in the order of the text, here newest first. The indexes used below are
    // positions in this list.
    const std::vector<Release> list = read_releases(text);
    struct Expected {
        // The heading without its final line end. An underlined heading keeps both of its lines,
        // with the break between them.
        const char* heading;
        int level;
        // Line numbers start at 1, matching the numbers beside the text above.
        std::size_t line;
        std::size_t end_line;
        // Just the beginning of the section, with the line ends as they are in the text, so the
        // CRLF after the 1.10.9 heading has to be kept.
        const char* section_start;
        bool not_released;
    };
    // Five rows for six versions, since 1.10.7 and 1.10.6 share one heading and thus one release.
    // `### Fixed` opens no row and does not end the section of 1.10.9.
    const Expected expected[] = {
        {"## 1.10.10 (WIP)", 2, 5, 7, "## 1.10.10 (WIP)\n- Soon.\n## [1.10.9]", true},
        {"## [1.10.9] - 2026-05-15", 2, 7, 11, "## [1.10.9] - 2026-05-15\r\n### Fixed", false},
        {"Release 1.10.8\n--------------", 2, 11, 14, "Release 1.10.8\n-----", false},
        {"## 1.10.8-rc.1", 2, 14, 15, "## 1.10.8-rc.1\n## 1.10.7", false},
        {"## 1.10.7, 1.10.6 - 2026-05-12", 2, 15, 17, "## 1.10.7, 1.10.6 - 2026-05-12\n\n", false},
    };
    // Stops the test if the lengths differ, because the loop indexes `expected` by positions in
    // `list` and would otherwise read past the table.
    ASSERT_EQ(list.size(), std::size(expected));
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(expected[i].heading);
        const Release& release = list[i];
        EXPECT_EQ(release.heading, expected[i].heading);
        EXPECT_EQ(release.level, expected[i].level);
        EXPECT_EQ(release.line, expected[i].line);
        EXPECT_EQ(release.end_line, expected[i].end_line);
        EXPECT_EQ(release.not_released, expected[i].not_released);
        // `begin` and `end` are byte offsets into the text. Sections join without a gap: each ends
        // where the next begins, and the last ends with the text.
        EXPECT_EQ(release.end, i + 1 < list.size() ? list[i + 1].begin : text.size());
        EXPECT_TRUE(
            std::string_view(text).substr(release.begin).starts_with(expected[i].section_start));
    }
    EXPECT_EQ(iso_text(*list[2].date), "2026-05-14");

    // From 1.10.6 to 1.10.10: 1.10.7, 1.10.8 and 1.10.9, and 1.10.10 however it is marked; the
    // pre-release and the old version's own release are not counted.
    const ReleaseRange range = releases_between(list, v("1.10.6"), v("1.10.10"));
    // These are indexes into `list`, not versions. Index 3 is the pre-release, left out since
    // 1.10.6 is a release. Index 4 is in because its heading also holds 1.10.7, although it holds
    // the old version 1.10.6 too.
    EXPECT_EQ(range.counted, (std::vector<std::size_t>{0, 1, 2, 4}));
    EXPECT_EQ(range.step_count, 4u);
    // The same index as the last one counted: a heading with several versions can be the old
    // version's release and a counted one at once.
    EXPECT_EQ(range.old_release, 4u);
    // 0 is a real index, the heading marked WIP, so a test for "not found" must ask whether there
    // is a value and not compare with 0.
    EXPECT_EQ(range.new_release, 0u);
    // From a pre-release, the pre-releases count.
    EXPECT_EQ(releases_between(list, v("1.10.8-rc.0"), v("1.10.9")).counted,
              (std::vector<std::size_t>{1, 2, 3}));
    // Unlisted versions have no release, and at least the installed one counts.
    const ReleaseRange beyond = releases_between(list, v("1.10.10"), v("1.11.0"));
    // Nothing in the list lies above 1.10.10, so there is no section to print. The step count
    // below is still 1, which means it cannot be taken as the size of `counted`.
    EXPECT_TRUE(beyond.counted.empty());
    EXPECT_EQ(beyond.step_count, 1u);
    EXPECT_FALSE(beyond.new_release);
    // The old version is found although its heading is marked as not released; the mark does not
    // hide a version that is asked for by name.
    EXPECT_EQ(beyond.old_release, 0u);

    // Without a line end after its last line, the last release still ends on the line after it.
    const std::vector<Release> unended = read_releases("## 1.0.1\n- A fix.\n## 1.0.0\n- First.");
    // Both elements are read next, so a wrong size has to stop the test here.
    ASSERT_EQ(unended.size(), 2u);
    EXPECT_EQ(unended[0].end_line, 3u);
    EXPECT_EQ(unended[1].line, 3u);
    // The text has four lines and no line end after the fourth, and the end is 5, just as if the
    // line end were there.
    EXPECT_EQ(unended[1].end_line, 5u);
}

// The reader has to give a usable summary when it has no directory or finds no file, with the same
// values as an empty changelog: one step and two unknown dates.
TEST(changelog, missing_plugin_root_or_file_gives_one_step_and_unknown_dates) {
    brox_test::Sandbox dir;
    // First no root at all, then a root that exists but holds no CHANGELOG.md. The file is written
    // after this loop, since the second case depends on its absence.
    for (const auto& root :
         {std::optional<std::string>(), std::optional<std::string>(dir.root())}) {
        ChangelogSummary summary = read_changelog_summary(root, v("1.10.5"), v("1.10.10"));
        EXPECT_EQ(summary.step_count, 1u);
        EXPECT_EQ(summary.old_date, "unknown");
        EXPECT_EQ(summary.new_date, "unknown");
    }
    // The same directory now holds the fixture, so the count of 5 below shows that the earlier 1
    // came from the missing file and not from the path or the versions.
    brox_test::write_file(dir / "CHANGELOG.md", brox_test::kSixEntryChangelog);
    EXPECT_EQ(read_changelog_summary(dir.root(), v("1.10.5"), v("1.10.10")).step_count, 5u);
}

}  // namespace
}  // namespace brox
