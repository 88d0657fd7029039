#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brox/changelog/changelog_file.h"
#include "brox/words/changelog_text.h"
#include "fixtures.h"
#include "sandbox.h"

namespace brox {
namespace {

Version v(std::string_view text) {
    return *Version::parse(text);
}

// What the notice says when the changelog cannot answer in full, in the sentence hook-idle
// writes to stderr and version-status shows.
TEST(changelog_summary, says_what_the_changelog_could_not_answer) {
    const std::string six(brox_test::kSixEntryChangelog);
    struct Case {
        const char* name;
        std::string text;
        const char* old_version;
        const char* new_version;
        const char* says;  // "": the changelog answered in full
    };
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
         "reads on line 1, \"- 05/16/2026\"; the notice says an unknown new date (brox reads dates "
         "such as "
         "2026-07-20, July 20, 2026, 20 July 2026 and 20.07.2026)"},
        {"the last seen version's date unread",
         "## [1.10.10] - 2026-05-16\n## [1.10.5] - 2026-02-30\n", "1.10.5", "1.10.10",
         "the changelog: the heading of the last seen version 1.10.5 has a date in no form brox "
         "reads on line 2, \"- 2026-02-30\"; the notice says an unknown old date (brox reads dates "
         "such as "
         "2026-07-20, July 20, 2026, 20 July 2026 and 20.07.2026)"},
        {"both dates unread", "## 1.10.10 (May 2026)\n## 1.10.5 (05/11/2026)\n", "1.10.5",
         "1.10.10",
         "the changelog: the heading of the last seen version 1.10.5 has a date in no form brox "
         "reads on line 2, \"(05/11/2026)\", and the heading of the installed version 1.10.10 has "
         "a date in "
         "no form brox reads on line 1, \"(May 2026)\"; the notice says unknown dates (brox reads "
         "dates "
         "such as 2026-07-20, July 20, 2026, 20 July 2026 and 20.07.2026)"},
        {"the last seen version missing, the installed version's date unread",
         "## [1.10.10] - 16/05/2026\n", "1.10.5", "1.10.10",
         "the changelog lists no release of the last seen version 1.10.5; the notice says 1 "
         "release and an unknown old date; the heading of the installed version 1.10.10 has a date "
         "in no form brox reads on line 1, \"- 16/05/2026\", so the new date is unknown too (brox "
         "reads "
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
         "in no form brox reads on line 3, \"_05/16/2026_\"; the notice says an unknown new date "
         "(brox "
         "reads dates such as 2026-07-20, July 20, 2026, 20 July 2026 and 20.07.2026)"},
        {"a date unread between the two",
         "## [1.10.10] - 2026-05-16\n## [1.10.7] - 05/13/2026\n## [1.10.5] - 2026-05-11\n",
         "1.10.5", "1.10.10", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Version old_version = v(c.old_version);
        const Version new_version = v(c.new_version);
        ChangelogSummary summary = summarize_changelog(c.text, old_version, new_version);
        EXPECT_EQ(changelog_shortfall_text(summary, old_version, new_version), c.says);
        // The dates of the versions not listed are unknown.
        if (!summary.old_entry.listed) {
            EXPECT_EQ(summary.old_entry.date, "unknown");
        }
        if (!summary.new_entry.listed) {
            EXPECT_EQ(summary.new_entry.date, "unknown");
        }
    }

    // The text quoted is escaped, so that no control character reaches the terminal, and a long
    // one is cut short.
    for (const std::string& after : {std::string("2026-05-16\x1b]0;owned\x07"),
                                     "2026-05-16\x1b]0;owned\x07 " + std::string(100, 'x')}) {
        const std::string hostile = "## [1.10.10] - " + after + "\n## [1.10.5] - 2026-05-11\n";
        const std::string said = changelog_shortfall_text(
            summarize_changelog(hostile, v("1.10.5"), v("1.10.10")), v("1.10.5"), v("1.10.10"));
        EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
        EXPECT_EQ(said.find('\x07'), std::string::npos) << said;
        EXPECT_NE(said.find(R"("- 2026-05-16\x1b]0;owned\x07)"), std::string::npos) << said;
        if (after.size() > 60) {
            EXPECT_NE(said.find("xxx\"...; the notice says an unknown new date"), std::string::npos)
                << said;
        }
    }

    // Cut short, a quote ends before a UTF-8 character that would not fit whole, rather than
    // inside it.
    const std::string accented = "## [1.10.10] - 05/16/2026 " + std::string(46, 'y') +
                                 "\xC3\xA9 and more\n## [1.10.5] - 2026-05-11\n";
    const std::string said = changelog_shortfall_text(
        summarize_changelog(accented, v("1.10.5"), v("1.10.10")), v("1.10.5"), v("1.10.10"));
    EXPECT_NE(said.find(std::string(46, 'y') + "\"...;"), std::string::npos) << said;

    // Read from a file, the sentence names it; unread, it says why.
    brox_test::Sandbox dir;
    EXPECT_EQ(
        changelog_shortfall_text(read_changelog_summary(dir.root(), v("1.10.5"), v("1.10.10")),
                                 v("1.10.5"), v("1.10.10")),
        dir / "CHANGELOG.md" +
            ": No such file or directory; the notice says 1 release and unknown dates");
    brox_test::write_file(dir / "CHANGELOG.md", "# Changelog\n");
    EXPECT_EQ(
        changelog_shortfall_text(read_changelog_summary(dir.root(), v("1.10.5"), v("1.10.10")),
                                 v("1.10.5"), v("1.10.10")),
        dir / "CHANGELOG.md" +
            " lists no release brox can read; the notice says 1 release and unknown dates");
}

// Each release's heading, level, span and lines, and the releases a transition counts: the

}  // namespace
}  // namespace brox
