// The project's own CHANGELOG.md, read by brox's own changelog reader as a plugin's would be:
// it lists the version brox reports, with a date, so that no version is released without its
// entry.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "brox/changelog/changelog.h"
#include "brox/changelog/release_date.h"
#include "brox/sys/semver.h"
#include "brox/sys/version.h"

namespace brox {
namespace {

TEST(project_changelog, lists_the_project_version_with_a_date) {
    const std::optional<Version> project = Version::parse(kProjectVersion);
    ASSERT_TRUE(project) << kProjectVersion;
    const Version before = *Version::parse("0.0.0");

    const ChangelogSummary summary =
        read_changelog_summary(std::string(BROX_PROJECT_ROOT), before, *project);

    EXPECT_TRUE(summary.read) << summary.path;
    EXPECT_TRUE(summary.new_listed)
        << summary.path << " has no release heading for " << kProjectVersion
        << "; add one such as \"## [" << kProjectVersion << "] - YYYY-MM-DD\"";
    EXPECT_TRUE(is_iso_date(summary.new_date))
        << "the heading of " << kProjectVersion << " has no date: " << summary.new_date;
}

}  // namespace
}  // namespace brox
