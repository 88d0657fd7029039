#include "brox/changelog/release_version.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace brox {
namespace {

// With keys wanted, a plain version (three numbers without leading zeros, nothing run into
// them) is read as its key, each number's value whole; any other is read as a version. Both
// stand for what the text writes.
TEST(release_version, plain_versions_are_read_as_keys_and_others_whole) {
    struct Row {
        std::string text;
        bool key;
        std::array<std::uint64_t, 3> core;  // the key's numbers
        std::string version;                // else the version read
        std::size_t length;
    };
    const Row rows[] = {
        {"1.2.3", true, {1, 2, 3}, "", 5},
        {"v10.20.30 (2026-01-01)", true, {10, 20, 30}, "", 9},
        {"1.99.999] - 2026-01-12", true, {1, 99, 999}, "", 8},
        {"123456789012345678.0.1", true, {123456789012345678U, 0, 1}, "", 22},
        {"9.8.76543210", true, {9, 8, 76543210}, "", 12},
        // Nineteen digits are more than a key's number takes.
        {"1234567890123456789.0.1", false, {}, "1234567890123456789.0.1", 23},
        {"01.2.3", false, {}, "1.2.3", 6},
        {"1.2.3-beta.1", false, {}, "1.2.3-beta.1", 12},
        {"2.19.0a1 (2026-01-12)", false, {}, "2.19.0-a1", 8},
        {"1.2", false, {}, "1.2.0", 3},
        {"1.2.3.4", false, {}, "1.2.3.4", 7},
        {"1.2.3.0", false, {}, "1.2.3", 7},
    };
    for (const Row& row : rows) {
        VersionList list;
        ASSERT_TRUE(read_versions(row.text, list, true)) << row.text;
        EXPECT_EQ(list.length, row.length) << row.text;
        if (row.key) {
            ASSERT_EQ(list.keys.size(), 1U) << row.text;
            EXPECT_TRUE(list.versions.empty()) << row.text;
            EXPECT_EQ(list.keys[0].core, row.core) << row.text;
        } else {
            EXPECT_TRUE(list.keys.empty()) << row.text;
            ASSERT_EQ(list.versions.size(), 1U) << row.text;
            EXPECT_EQ(version_text(list.versions[0]), row.version) << row.text;
        }
    }
}

}  // namespace
}  // namespace brox
