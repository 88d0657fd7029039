#include "text.h"

#include <gtest/gtest.h>

#include "checks.h"

namespace brox_test {
namespace {

constexpr std::string_view kReplacement = "\xef\xbf\xbd";

// `before`, n replacement characters, `after`; built by appending, which also keeps g++ 12's
// -Wrestrict false positive on chained operator+ away from -O3 builds.
std::string replacements(int n, std::string_view before = {}, std::string_view after = {}) {
    std::string out(before);
    for (int i = 0; i < n; ++i) out += kReplacement;
    out += after;
    return out;
}

struct Mapping {
    std::string_view in;
    std::string out;
};

TEST(text, valid_utf8_is_strict) {
    struct Case {
        std::string_view bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"ascii", true},
        {"\xc3\xa9\xe2\x80\x94\xf0\x9f\x98\x80", true},
        {std::string_view("nul\0inside", 10), true},
        {"\xff", false},
        {"\xc3", false},              // truncated
        {"\xc0\xaf", false},          // overlong '/'
        {"\xed\xa0\x80", false},      // surrogate U+D800
        {"\xf4\x90\x80\x80", false},  // past U+10FFFF
        {"\x80", false},              // lone continuation byte
    };
    for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << debug_form(c.bytes);
}

TEST(text, lossy_decoding_replaces_each_invalid_sequence) {
    const Mapping cases[] = {
        {"", ""},
        {"1.10.10 \xe2\x80\x94 ok", "1.10.10 \xe2\x80\x94 ok"},
        {std::string_view("a\0b", 3), std::string("a\0b", 3)},
        {"a\xff"
         "b",
         replacements(1, "a", "b")},
        {"end\xc3", replacements(1, "end")},
        {"\xe2\x82", replacements(1)},          // one truncated sequence, one U+FFFD
        {"\xc0\xaf", replacements(2)},          // overlong: each byte on its own
        {"\xed\xa0\x80", replacements(3)},      // surrogate
        {"\xf4\x90\x80\x80", replacements(4)},  // past U+10FFFF
    };
    for (const Mapping& c : cases) {
        EXPECT_EQ(decode_utf8_lossy(c.in), c.out) << debug_form(c.in);
    }
}

TEST(text, trims_unicode_white_space_at_both_ends) {
    const Mapping cases[] = {
        {"", ""},
        {" \t\n\r\v\f", ""},
        {"  x y  ", "x y"},
        {"\xc2\xa0x\xe3\x80\x80", "x"},                              // NBSP, ideographic space
        {"\xe2\x80\xa8x\xc2\x85", "x"},                              // line separator, NEL
        {"\xe2\x80\x8bx\xef\xbb\xbf", "\xe2\x80\x8bx\xef\xbb\xbf"},  // ZWSP, BOM: not white space
        {"\xff x \xff", "\xff x \xff"},  // invalid bytes are not white space
    };
    for (const Mapping& c : cases) {
        EXPECT_EQ(trim_unicode_whitespace(c.in), c.out) << debug_form(c.in);
        EXPECT_EQ(is_trimmed_empty(c.in), c.out.empty()) << debug_form(c.in);
    }
}

TEST(text, lower_cases_fully) {
    const Mapping cases[] = {
        {"Invalid SemVer", "invalid semver"},
        {"\xc3\x84\xc3\x96\xc3\x9c", "\xc3\xa4\xc3\xb6\xc3\xbc"},  // ÄÖÜ
        {"\xc4\xb0", "i\xcc\x87"},                                 // İ becomes i + combining dot
        {"\xce\xa3\xce\x91\xce\xa3", "\xcf\x83\xce\xb1\xcf\x82"},  // ΣΑΣ, final sigma
        {"\xe1\xba\x9e", "\xc3\x9f"},                              // capital sharp s
    };
    for (const Mapping& c : cases) EXPECT_EQ(to_lower_full(c.in), c.out) << debug_form(c.in);
}

TEST(text, with_placeholders_writes_the_home_and_a_temporarys_pid) {
    EXPECT_EQ(
        with_placeholders("unlink /h/x/last-seen-version.json.tmp.4242: Read-only file system; "
                          "/h/x is on a read-only file system",
                          "/h/x"),
        "unlink <home>/last-seen-version.json.tmp.<pid>: Read-only file system; <home> is on a "
        "read-only file system");
    EXPECT_EQ(with_placeholders("/h/x.tmp.; /h/x.tmp.7\n", "/h/x"),
              "<home>.tmp.; <home>.tmp.<pid>\n")
        << "a name without digits keeps its dot";
    EXPECT_EQ(with_placeholders("no path here", "/h/x"), "no path here");
}

}  // namespace
}  // namespace brox_test
