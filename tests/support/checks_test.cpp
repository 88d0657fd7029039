/*
 * Fixes the exact wording of the check messages and of the debug form, which other tests compare
 * as whole strings. Failures are provoked inside failure_of, which gives back the message, or
 * nullopt when nothing failed.
 */
#include "checks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "test_helpers.h"

namespace brox_test {
namespace {

TEST(debug_form, quotes_and_escapes_texts) {
    struct Case {
        std::string_view text;
        std::string_view debug;
    };
    // The row with a NUL passes its length, 13, because a view made from the bare literal would
    // end after "nul". In the last row, ff can never start a character and c3 lacks its second
    // byte, so both are shown as hex.
    const Case cases[] = {
        {"", R"("")"},
        {"plain 1.10.10", R"("plain 1.10.10")"},
        {R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
        {"a\nb\tc\rd", R"("a\nb\tc\rd")"},
        {std::string_view("nul\0esc\x1b del\x7f", 13), R"("nul\u{0}esc\u{1b} del\u{7f}")"},
        {"c1 \xc2\x85 end", R"("c1 \u{85} end")"},
        {"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80",
         "\"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80\""},
        {"bad \xff\xc3", R"("bad \xff\xc3")"},
    };
    for (const Case& c : cases) EXPECT_EQ(debug_form(c.text), c.debug) << debug_form(c.text);
}

TEST(debug_form, numbers_in_decimal) {
    EXPECT_EQ(debug_form(std::int64_t{0}), "0");
    EXPECT_EQ(debug_form(std::int64_t{-5}), "-5");
    // The smallest value has no positive counterpart, so it would catch a conversion that negates
    // first.
    EXPECT_EQ(debug_form(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

TEST(check_eq, reports_message_then_left_and_right_in_debug_form) {
    // The line end inside the left value must come out escaped, or the report would no longer have
    // one line per value.
    EXPECT_EQ(failure_of([] { check_eq("got \"x\"\n", "want", "sentinel differs"); }),
              "sentinel differs\n  left: \"got \\\"x\\\"\\n\"\n right: \"want\"");
    EXPECT_EQ(failure_of([] { check_eq(std::int64_t{2}, std::int64_t{1}, "one row — exactly"); }),
              "one row — exactly\n  left: 2\n right: 1");
}

TEST(check_eq, equal_values_pass) {
    EXPECT_EQ(failure_of([] { check_eq("same", "same", "unused"); }), std::nullopt);
    EXPECT_EQ(failure_of([] { check_eq(std::int64_t{7}, std::int64_t{7}, "unused"); }),
              std::nullopt);
}

TEST(checks, fixed_messages) {
    EXPECT_EQ(failure_of([] { check(false, "stdout must be empty"); }), "stdout must be empty");
    EXPECT_EQ(failure_of([] { check(true, "unused"); }), std::nullopt);
    EXPECT_EQ(failure_of([] { BROX_ASSERT(1 + 1 == 3); }), "assertion failed: 1 + 1 == 3");
    EXPECT_EQ(failure_of([] { take(std::optional<std::string>()); }),
              "called take() on a missing value");
    // Named because take returns a reference into the optional, which has to outlive its use.
    const std::optional<std::string> present = "text";
    EXPECT_EQ(take(present), "text");
}

}  // namespace
}  // namespace brox_test
