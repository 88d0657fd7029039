#include "brox/changelog/release_version.h"

#include <gtest/gtest.h>

#include <string>

namespace brox {
namespace {

// A version at the start of a text, as a changelog writes it, is read as the version it stands
// for, up to where it ends.
TEST(release_version, versions_are_read_as_they_stand_for) {
    struct Row {
        std::string text;
        std::string version;  // as version_text gives it
        std::size_t length;
    };
    const Row rows[] = {
        {"1.2.3", "1.2.3", 5},
        {"v10.20.30 (2026-01-01)", "10.20.30", 9},
        {"1.99.999] - 2026-01-12", "1.99.999", 8},
        {"123456789012345678.0.1", "123456789012345678.0.1", 22},
        {"9.8.76543210", "9.8.76543210", 12},
        {"1234567890123456789.0.1", "1234567890123456789.0.1", 23},
        {"01.2.3", "1.2.3", 6},
        {"1.2.3-beta.1", "1.2.3-beta.1", 12},
        {"2.19.0a1 (2026-01-12)", "2.19.0-a1", 8},
        {"1.2", "1.2.0", 3},
        {"1.2.3.4", "1.2.3.4", 7},
        {"1.2.3.0", "1.2.3", 7},
    };
    for (const Row& row : rows) {
        VersionList list;
        ASSERT_TRUE(read_versions(row.text, list)) << row.text;
        EXPECT_EQ(list.length, row.length) << row.text;
        ASSERT_EQ(list.versions.size(), 1U) << row.text;
        EXPECT_EQ(version_text(list.versions[0]), row.version) << row.text;
    }
}

}  // namespace
}  // namespace brox
