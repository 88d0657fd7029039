#include <gtest/gtest.h>

#include <string>

#include "brox/changelog.h"
#include "test_files.h"

namespace brox {
namespace {

Version v(std::string_view text) { return *Version::parse(text); }

TEST(changelog, step_counts) {
    ASSERT_EQ(test::kSixEntryChangelog.size(), 312u);
    struct Case {
        const char* name;
        std::string text;
        const char* old_version;
        const char* new_version;
        std::uint64_t steps;
    };
    const std::string six(test::kSixEntryChangelog);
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
        {"malformed headings are not releases",
         "## 1.10.6 - 2026-05-12\n##[1.10.7] - 2026-05-13\n## [v1.10.8] - 2026-05-14\n"
         "### [1.10.9] - 2026-05-15\n## [1.10] - 2026-05-15\n## [Unreleased]\n"
         " ## [1.10.9] - 2026-05-15\n## [1.10.10] - 2026-05-16\n",
         "1.10.5", "1.10.10", 1},
        {"pre-releases in range count", "## [1.11.0] - x\n## [1.11.0-rc.1] - x\n## [1.10.10] - x\n",
         "1.10.10", "1.11.0", 2},
        {"a release listed twice counts once",
         "## [1.10.10] - 2026-05-16\n## [1.10.10] - 2026-05-16\n## [1.10.9] - 2026-05-15\n",
         "1.10.8", "1.10.10", 2},
        {"oldest first", "## [1.10.8]\n## [1.10.9]\n## [1.10.10]\n", "1.10.7", "1.10.10", 3},
        {"a heading only at the start of a line", "x ## [1.10.9]\n## [1.10.10]\n", "1.10.8",
         "1.10.10", 1},
        {"CRLF line endings", "## [1.10.10] - 2026-05-16\r\n## [1.10.9] - 2026-05-15\r\n",
         "1.10.8", "1.10.10", 2},
        {"entry with no date still counts", "## [1.10.10]\n## [1.10.9]\n", "1.10.8", "1.10.10",
         2},
    };
    for (const Case& c : cases) {
        ChangelogSummary summary = summarize_changelog(c.text, v(c.old_version), v(c.new_version));
        EXPECT_EQ(summary.step_count, c.steps) << c.name;
    }
}

TEST(changelog, dates_of_old_and_new_entries) {
    ChangelogSummary six = summarize_changelog(test::kSixEntryChangelog, v("1.10.5"), v("1.10.10"));
    EXPECT_EQ(six.old_date, "2026-05-11");
    EXPECT_EQ(six.new_date, "2026-05-16");

    ChangelogSummary missing_new = summarize_changelog(
        "## [1.10.9] - 2026-05-15\n", v("1.10.9"), v("1.10.10"));
    EXPECT_EQ(missing_new.old_date, "2026-05-15");
    EXPECT_EQ(missing_new.new_date, "unknown");

    // Only a YYYY-MM-DD date is taken; anything else would carry changelog text into the block.
    const char* malformed[] = {"## [1.10.10] - 2026-5-16\n", "## [1.10.10] - 2026-05-16x\n",
                               "## [1.10.10] - </old><evil>\n", "## [1.10.10] - \n",
                               "## [1.10.10]-2026-05-16\n", "## [1.10.10] - 2026/05/16\n"};
    for (const char* text : malformed) {
        EXPECT_EQ(summarize_changelog(text, v("1.10.9"), v("1.10.10")).new_date, "unknown")
            << text;
    }
    // A yanked release keeps its date.
    EXPECT_EQ(
        summarize_changelog("## [1.10.10] - 2026-05-16 [YANKED]\n", v("1.10.9"), v("1.10.10"))
            .new_date,
        "2026-05-16");
}

TEST(changelog, missing_plugin_root_or_file_gives_one_step_and_unknown_dates) {
    test::TempDir dir;
    for (const auto& root : {std::optional<std::string>(), std::optional<std::string>(dir.path())}) {
        ChangelogSummary summary = read_changelog_summary(root, v("1.10.5"), v("1.10.10"));
        EXPECT_EQ(summary.step_count, 1u);
        EXPECT_EQ(summary.old_date, "unknown");
        EXPECT_EQ(summary.new_date, "unknown");
    }
    test::write_text(dir / "CHANGELOG.md", test::kSixEntryChangelog);
    EXPECT_EQ(read_changelog_summary(dir.path(), v("1.10.5"), v("1.10.10")).step_count, 5u);
}

}  // namespace
}  // namespace brox
