// A changelog date is taken only when it is ten characters of the form YYYY-MM-DD with a digit
// in every digit place, naming a real day: any other renders as "unknown".

#include <gtest/gtest.h>

#include <string>

#include "brox/changelog/changelog.h"
#include "brox/changelog/release_date.h"
#include "brox/words/block_text.h"

namespace brox {
namespace {

// The parse result is dereferenced unchecked, so the text must be a valid version; the tests pass
// fixed literals.
Version v(std::string_view text) {
    return *Version::parse(text);
}

// 2026-05-16 with one digit place, or all of them, taken by a letter.
const char* const kNotDigits[] = {"20x4-ab-cd", "x026-05-16", "2x26-05-16", "20x6-05-16",
                                  "202x-05-16", "2026-x5-16", "2026-0x-16", "2026-05-x6",
                                  "2026-05-1x", "2026-05- 6", "2026-05-1/"};

TEST(iso_date, letters_in_digit_places_are_not_a_date) {
    EXPECT_TRUE(is_iso_date("2026-05-16"));
    // Length and dashes are right in each of these, so the refusal has to come from the digit
    // places. '/' is the byte just before '0', which catches a lower bound that is off by one.
    for (const char* date : kNotDigits) EXPECT_FALSE(is_iso_date(date)) << date;
}

TEST(iso_date, only_real_days_of_the_calendar) {
    // 2024 is a leap year as a multiple of 4, and 2000 as a multiple of 400.
    for (const char* date : {"2026-01-31", "2026-02-28", "2024-02-29", "2000-02-29", "2026-04-30",
                             "2026-12-31", "0001-01-01"}) {
        EXPECT_TRUE(is_iso_date(date)) << date;
    }
    // 1900 is a multiple of 100 but not of 400, so it has no 29 February, and neither has 2026.
    for (const char* date : {"2026-02-29", "1900-02-29", "2026-02-30", "2026-04-31", "2026-06-31",
                             "2026-00-10", "2026-13-01", "2026-01-00", "2026-01-32"}) {
        EXPECT_FALSE(is_iso_date(date)) << date;
        // Filled in by hand, the summary never passes through summarize_changelog, so block_text
        // has to check the date itself.
        ChangelogSummary unchecked;
        unchecked.new_date = date;
        EXPECT_NE(
            block_text(v("1.10.9"), v("1.10.10"), unchecked).find("<new_date>unknown</new_date>"),
            std::string::npos)
            << date;
    }
}

TEST(iso_date, a_changelog_date_with_letters_renders_as_unknown) {
    for (const char* date : kNotDigits) {
        // Both headings carry the bad date, so one text covers the new release's date and the old
        // one's.
        const std::string text = std::string("## [1.10.10] - ") + date +
                                 "\n\n- New.\n\n## [1.10.9] - " + date + "\n\n- Old.\n";
        const ChangelogSummary summary = summarize_changelog(text, v("1.10.9"), v("1.10.10"));
        EXPECT_EQ(summary.new_date, "unknown") << date;
        EXPECT_EQ(summary.old_date, "unknown") << date;

        ChangelogSummary unchecked;
        unchecked.old_date = date;
        unchecked.new_date = date;
        const std::string block = block_text(v("1.10.9"), v("1.10.10"), unchecked);
        EXPECT_NE(block.find("<old_date>unknown</old_date>"), std::string::npos) << date;
        EXPECT_NE(block.find("<new_date>unknown</new_date>"), std::string::npos) << date;
        // The refused text must not turn up elsewhere in the block either, beside the two
        // "unknown" elements.
        EXPECT_EQ(block.find(date), std::string::npos) << date << "\n" << block;
    }
}

}  // namespace
}  // namespace brox
