/*
 * Checks that parsing version text is strict and loses nothing, and that ordering follows semantic
 * versioning precedence. Text goes through Version::parse, whose result is empty for bad input, so
 * the tests assert success before they dereference it. A parsed version is then either turned back
 * into text and compared with the input, or handed with another to compare_precedence, of whose
 * result only the sign counts. The tests share no state.
 */
#include "brox/sys/semver.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace brox {
namespace {

TEST(semver, accepts_valid_versions) {
    // A letter makes 01a a non-numeric identifier, so its leading zero is allowed, as it is in the
    // build metadata 001. The last major number is too large for 64 bits and must still come back
    // digit for digit.
    for (std::string_view text :
         {"0.0.0", "1.10.10", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7",
          "1.0.0-x.7.z.92", "1.0.0-x-y-z.--", "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85",
          "1.0.0+21AF26D3----117B344092BD", "1.0.0-alpha0.valid", "1.0.0-01a", "1.0.0+001",
          "99999999999999999999999.0.0"}) {
        auto version = Version::parse(text);
        ASSERT_TRUE(version) << text;
        EXPECT_EQ(version->text(), text);
    }
}

TEST(semver, rejects_invalid_versions) {
    // The whole text has to match, so a "v" prefix, a surrounding space or a trailing newline is
    // enough to fail. 1.2.3-01 fails because a purely numeric pre-release identifier may not start
    // with a zero.
    for (std::string_view text : {"",           "not-a-version",
                                  "1",          "1.2",
                                  "1.2.3.4",    "v1.2.3",
                                  "V1.2.3",     "01.2.3",
                                  "1.02.3",     "1.2.03",
                                  "1.2.3-",     "1.2.3+",
                                  "1.2.3-+b",   "1.2.3-01",
                                  "1.2.3-a..b", "1.2.3-a.",
                                  "1.2.3+a..b", "1.2.3-a_b",
                                  " 1.2.3",     "1.2.3 ",
                                  "1.2.3\n",    "1..3",
                                  ".1.2.3",     "1.2.-3",
                                  "-1.2.3",     "1.2.3-$(echo pwned)",
                                  "1.2.3\"",    "a.b.c",
                                  "1.2.3-α"}) {
        EXPECT_FALSE(Version::parse(text)) << '"' << text << '"';
    }
}

// Each entry has lower precedence than the next; the pre-release order is the standard's own.
TEST(semver, orders_by_precedence) {
    // Numbers compare by value, not as text: beta.2 comes before beta.11, and 1.9.0 before 1.10.0.
    // 18446744073709551615 is the largest 64-bit value, so the entries after it catch a comparison
    // that wraps or saturates.
    std::vector<std::string_view> ascending = {"0.9.99",
                                               "1.0.0-0",
                                               "1.0.0-1",
                                               "1.0.0-2",
                                               "1.0.0-10",
                                               "1.0.0-alpha",
                                               "1.0.0-alpha.1",
                                               "1.0.0-alpha.beta",
                                               "1.0.0-beta",
                                               "1.0.0-beta.2",
                                               "1.0.0-beta.11",
                                               "1.0.0-rc.1",
                                               "1.0.0",
                                               "1.0.1",
                                               "1.1.0",
                                               "1.9.0",
                                               "1.10.0",
                                               "1.10.9",
                                               "1.10.10",
                                               "2.0.0",
                                               "10.0.0",
                                               "9999999999999999999.0.0",
                                               "10000000000000000000.0.0",
                                               "18446744073709551615.0.0",
                                               "18446744073709551616.0.0",
                                               "99999999999999999999.0.0",
                                               "100000000000000000000.0.0",
                                               "100000000000000000000.0.1",
                                               "100000000000000000001.0.0"};
    // Every pair is tried in both directions, and each entry against itself, so an order that is
    // not antisymmetric fails too.
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            auto a = Version::parse(ascending[i]);
            auto b = Version::parse(ascending[j]);
            ASSERT_TRUE(a && b);
            int expected = i < j ? -1 : (i > j ? 1 : 0);
            int got = compare_precedence(*a, *b);
            // Reduces the result to -1, 0 or 1, since its size carries no meaning: a result of -5
            // gives 0 - 1 = -1.
            EXPECT_EQ((got > 0) - (got < 0), expected) << ascending[i] << " vs " << ascending[j];
        }
    }
}

TEST(semver, ignores_build_metadata_in_precedence) {
    auto a = Version::parse("1.10.10+build.1");
    auto b = Version::parse("1.10.10+build.2");
    auto c = Version::parse("1.10.10");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(compare_precedence(*a, *b), 0);
    EXPECT_EQ(compare_precedence(*a, *c), 0);
    // Build metadata must not hide the pre-release part: rc.1+build still ranks below the plain
    // release.
    auto pre = Version::parse("1.10.10-rc.1+build");
    ASSERT_TRUE(pre);
    EXPECT_LT(compare_precedence(*pre, *c), 0);
}

}  // namespace
}  // namespace brox
