#include "brox/sys/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace brox {
namespace {

// Whatever bytes come from outside, what is printed holds no control character and no byte
// that is not UTF-8, and says which byte stood where.
TEST(printable, escapes_controls_and_bytes_that_are_not_utf8) {
    struct Row {
        std::string text;
        std::string shown;
    };
    const Row rows[] = {
        {"test-session", "test-session"},
        {"two\nlines", "two\\nlines"},
        {"a\tb\rc", "a\\tb\\rc"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7f", "del\\x7f"},
        // C1 controls in UTF-8: U+0085 (next line) and U+009B (CSI, an escape sequence on
        // terminals that obey 8-bit controls).
        {"\xc2\x85\xc2\x9b"
         "31m",
         "\\u0085\\u009b31m"},
        {"\xc2\xa0non-breaking", "\xc2\xa0non-breaking"},
        {"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x90\xa6", "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x90\xa6"},
        // A control right after a character of two, three or four bytes is still escaped.
        {"\xc3\xa9\x1b", "\xc3\xa9\\x1b"},
        {"\xe2\x80\x94\n", "\xe2\x80\x94\\n"},
        {"\xf0\x9f\x90\xa6\x07", "\xf0\x9f\x90\xa6\\x07"},
        {"\xff\xfe", "\\xff\\xfe"},
        {"\xc0\xaf", "\\xc0\\xaf"},                    // an overlong '/'
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
        {"cut \xe2\x80", "cut \\xe2\\x80"},            // a sequence cut short at the end
        {"\xc3", "\\xc3"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(printable(row.text), row.shown) << row.shown;
    }
}

// A quoted start is the whole text up to its limit, and beyond it as much as fits without
// splitting a character, then "...".
TEST(printable, quoted_start_is_whole_up_to_its_limit_and_cut_between_characters) {
    struct Case {
        std::string text;
        std::size_t shown;
        std::string quoted;
    };
    const Case cases[] = {
        {"abc", 3, R"("abc")"},        {"abcd", 3, R"("abc"...)"},        {"", 0, R"("")"},
        {"a\nb", 3, R"("a\nb")"},      {"ab\xC3\xA9", 3, R"("ab"...)"},  // "é" would be cut in two
        {"ab\xC3\xA9", 4, R"("abé")"}, {"ab\xC3\xA9z", 4, R"("abé"...)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quoted_start(c.text, c.shown), c.quoted) << c.text << " at " << c.shown;
    }
}

}  // namespace
}  // namespace brox
