/*
 * Checks that read_changelog_summary still answers when the plugin root is not given or holds no
 * CHANGELOG.md, with one step and unknown dates, and counts the file's releases once it is there.
 */
#include "brox/changelog/changelog_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "sandbox.h"

namespace brox {
namespace {

Version v(std::string_view text) {
    return *Version::parse(text);
}

TEST(changelog_file, missing_plugin_root_or_file_gives_one_step_and_unknown_dates) {
    brox_test::Sandbox dir;
    for (const auto& root :
         {std::optional<std::string>(), std::optional<std::string>(dir.root())}) {
        ChangelogSummary summary = read_changelog_summary(root, v("1.10.5"), v("1.10.10"));
        EXPECT_EQ(summary.step_count, 1u);
        EXPECT_EQ(summary.old_entry.date, "unknown");
        EXPECT_EQ(summary.new_entry.date, "unknown");
    }
    // Written after the loop, whose second root had to lack the file.
    brox_test::write_file(dir / "CHANGELOG.md", brox_test::kSixEntryChangelog);
    EXPECT_EQ(read_changelog_summary(dir.root(), v("1.10.5"), v("1.10.10")).step_count, 5u);
}

}  // namespace
}  // namespace brox
