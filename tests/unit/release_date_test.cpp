// A release's date: the forms read and given as YYYY-MM-DD, and those refused. A date is taken
// only when it names a real day with a digit in every digit place: any other renders as
// "unknown".

#include "brox/changelog/release_date.h"

#include <gtest/gtest.h>

#include <string>

#include "brox/changelog/changelog_file.h"
#include "brox/words/block_text.h"
#include "fixtures.h"

namespace brox {
namespace {

Version v(std::string_view text) {
    return *Version::parse(text);
}

// 2026-05-16 with one digit place, or all of them, taken by a letter.
const char* const kNotDigits[] = {"20x4-ab-cd", "x026-05-16", "2x26-05-16", "20x6-05-16",
                                  "202x-05-16", "2026-x5-16", "2026-0x-16", "2026-05-x6",
                                  "2026-05-1x", "2026-05- 6", "2026-05-1/"};

TEST(release_date, letters_in_digit_places_are_not_a_date) {
    EXPECT_TRUE(is_iso_date("2026-05-16"));
    for (const char* date : kNotDigits) EXPECT_FALSE(is_iso_date(date)) << date;
}

TEST(release_date, only_real_days_of_the_calendar) {
    for (const char* date : {"2026-01-31", "2026-02-28", "2024-02-29", "2000-02-29", "2026-04-30",
                             "2026-12-31", "0001-01-01"}) {
        EXPECT_TRUE(is_iso_date(date)) << date;
    }
    for (const char* date : {"2026-02-29", "1900-02-29", "2026-02-30", "2026-04-31", "2026-06-31",
                             "2026-00-10", "2026-13-01", "2026-01-00", "2026-01-32"}) {
        EXPECT_FALSE(is_iso_date(date)) << date;
        ChangelogSummary unchecked;
        unchecked.new_entry.date = date;
        EXPECT_NE(
            block_text(v("1.10.9"), v("1.10.10"), unchecked).find("<new_date>unknown</new_date>"),
            std::string::npos)
            << date;
    }
}

TEST(release_date, a_changelog_date_with_letters_renders_as_unknown) {
    for (const char* date : kNotDigits) {
        const std::string text = std::string("## [1.10.10] - ") + date +
                                 "\n\n- New.\n\n## [1.10.9] - " + date + "\n\n- Old.\n";
        const ChangelogSummary summary = summarize_changelog(text, v("1.10.9"), v("1.10.10"));
        EXPECT_EQ(summary.new_entry.date, "unknown") << date;
        EXPECT_EQ(summary.old_entry.date, "unknown") << date;

        ChangelogSummary unchecked;
        unchecked.old_entry.date = date;
        unchecked.new_entry.date = date;
        const std::string block = block_text(v("1.10.9"), v("1.10.10"), unchecked);
        EXPECT_NE(block.find("<old_date>unknown</old_date>"), std::string::npos) << date;
        EXPECT_NE(block.find("<new_date>unknown</new_date>"), std::string::npos) << date;
        EXPECT_EQ(block.find(date), std::string::npos) << date << "\n" << block;
    }
}

TEST(release_date, dates_of_old_and_new_entries) {
    ChangelogSummary six =
        summarize_changelog(brox_test::kSixEntryChangelog, v("1.10.5"), v("1.10.10"));
    EXPECT_EQ(six.old_entry.date, "2026-05-11");
    EXPECT_EQ(six.new_entry.date, "2026-05-16");

    ChangelogSummary missing_new =
        summarize_changelog("## [1.10.9] - 2026-05-15\n", v("1.10.9"), v("1.10.10"));
    EXPECT_EQ(missing_new.old_entry.date, "2026-05-15");
    EXPECT_EQ(missing_new.new_entry.date, "unknown");

    // Only a YYYY-MM-DD date is taken; anything else would carry changelog text into the block.
    const char* malformed[] = {"## [1.10.10] - 2026-05-16x\n",
                               "## [1.10.10] - </old><evil>\n",
                               "## [1.10.10] - \n",
                               "## [1.10.10] x-2026-05-16\n",
                               "## [1.10.10] - 2026-02-30\n",
                               "## [1.10.10] - 05/16/2026\n",
                               "## [1.10.10] - 2026-5-32\n"};
    for (const char* text : malformed) {
        EXPECT_EQ(summarize_changelog(text, v("1.10.9"), v("1.10.10")).new_entry.date, "unknown")
            << text;
    }
    // Dates written otherwise reach the block as YYYY-MM-DD.
    const char* written[] = {"## [1.10.10] - May 16th, 2026\n", "## [1.10.10] (16 May 2026)\n",
                             "## [1.10.10] - 16.05.2026\n",     "## [1.10.10] / 2026-05-16\n",
                             "## [1.10.10] - 2026-5-16\n",      "## [1.10.10] - 2026/05/16\n",
                             "## [1.10.10]\n\n_2026-05-16_\n"};
    for (const char* text : written) {
        EXPECT_EQ(summarize_changelog(text, v("1.10.9"), v("1.10.10")).new_entry.date, "2026-05-16")
            << text;
    }
    // A version listed twice takes the date of its first, newest heading.
    ChangelogSummary twice = summarize_changelog(
        "## [1.10.10] - 2026-05-16\n## [1.10.9] - 2026-05-15\n"
        "## [1.10.10] - 2026-04-01\n## [1.10.9] - 2026-04-02\n",
        v("1.10.9"), v("1.10.10"));
    EXPECT_EQ(twice.old_entry.date, "2026-05-15");
    EXPECT_EQ(twice.new_entry.date, "2026-05-16");

    // Bare versions read first and given up for the file's "brox" headings: the old entry, the
    // file's last this time, reads its date below it up to the end of the file.
    ChangelogSummary read_again = summarize_changelog(
        "## brox 1.2.0\n\n2026-03-01\n\n## brox 1.1.5\n\n## 1.1.0\n\n## 0.9.0\n\n"
        "## brox 1.1.0\n\n2026-01-01\n",
        v("1.1.0"), v("1.2.0"));
    EXPECT_EQ(read_again.old_entry.date, "2026-01-01");
    EXPECT_EQ(read_again.new_entry.date, "2026-03-01");

    // A yanked release keeps its date.
    EXPECT_EQ(summarize_changelog("## [1.10.10] - 2026-05-16 [YANKED]\n", v("1.10.9"), v("1.10.10"))
                  .new_entry.date,
              "2026-05-16");
}

}  // namespace
}  // namespace brox
