#include "brox/changelog/release_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brox/changelog/release_count.h"
#include "brox/changelog/release_date.h"
#include "brox/words/block_text.h"

namespace brox {
namespace {

Version v(std::string_view text) {
    return *Version::parse(text);
}

// Each release's heading, level, span and lines, and the releases a transition counts: the
// sections the release notes print are exactly those the notice counts.
TEST(release_list, releases_and_their_sections) {
    const std::string text =
        "# Changelog\n"                     // 1
        "\n"                                // 2
        "## [Unreleased]\n"                 // 3
        "\n"                                // 4
        "## 1.10.10 (WIP)\n"                // 5
        "- Soon.\n"                         // 6
        "## [1.10.9] - 2026-05-15\r\n"      // 7
        "### Fixed\r\n"                     // 8
        "- A crash.\r"                      // 9
        "\r"                                // 10
        "Release 1.10.8\n"                  // 11
        "--------------\n"                  // 12
        "_2026-05-14_\n"                    // 13
        "## 1.10.8-rc.1\n"                  // 14
        "## 1.10.7, 1.10.6 - 2026-05-12\n"  // 15
        "\n";                               // 16, empty
    const std::vector<Release> list = read_releases(text);
    struct Expected {
        const char* heading;
        int level;
        std::size_t line;
        std::size_t end_line;
        const char* section_start;
        bool not_released;
    };
    const Expected expected[] = {
        {"## 1.10.10 (WIP)", 2, 5, 7, "## 1.10.10 (WIP)\n- Soon.\n## [1.10.9]", true},
        {"## [1.10.9] - 2026-05-15", 2, 7, 11, "## [1.10.9] - 2026-05-15\r\n### Fixed", false},
        {"Release 1.10.8\n--------------", 2, 11, 14, "Release 1.10.8\n-----", false},
        {"## 1.10.8-rc.1", 2, 14, 15, "## 1.10.8-rc.1\n## 1.10.7", false},
        {"## 1.10.7, 1.10.6 - 2026-05-12", 2, 15, 17, "## 1.10.7, 1.10.6 - 2026-05-12\n\n", false},
    };
    ASSERT_EQ(list.size(), std::size(expected));
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(expected[i].heading);
        const Release& release = list[i];
        EXPECT_EQ(release.heading, expected[i].heading);
        EXPECT_EQ(release.level, expected[i].level);
        EXPECT_EQ(release.line, expected[i].line);
        EXPECT_EQ(release.end_line, expected[i].end_line);
        EXPECT_EQ(release.not_released, expected[i].not_released);
        EXPECT_EQ(release.end, i + 1 < list.size() ? list[i + 1].begin : text.size());
        EXPECT_TRUE(
            std::string_view(text).substr(release.begin).starts_with(expected[i].section_start));
    }
    EXPECT_EQ(iso_text(*release_date(text, list[2]).date), "2026-05-14");

    // From 1.10.6 to 1.10.10: 1.10.7, 1.10.8 and 1.10.9, and 1.10.10 however it is marked; the
    // pre-release and the old version's own release are not counted.
    const ReleaseRange range = releases_between(list, v("1.10.6"), v("1.10.10"));
    EXPECT_EQ(range.counted, (std::vector<std::size_t>{0, 1, 2, 4}));
    EXPECT_EQ(range.step_count, 4u);
    EXPECT_EQ(range.old_release, 4u);
    EXPECT_EQ(range.new_release, 0u);
    // From a pre-release, the pre-releases count.
    EXPECT_EQ(releases_between(list, v("1.10.8-rc.0"), v("1.10.9")).counted,
              (std::vector<std::size_t>{1, 2, 3}));
    // Unlisted versions have no release, and at least the installed one counts.
    const ReleaseRange beyond = releases_between(list, v("1.10.10"), v("1.11.0"));
    EXPECT_TRUE(beyond.counted.empty());
    EXPECT_EQ(beyond.step_count, 1u);
    EXPECT_FALSE(beyond.new_release);
    EXPECT_EQ(beyond.old_release, 0u);

    // Without a line end after its last line, the last release still ends on the line after it.
    const std::vector<Release> unended = read_releases("## 1.0.1\n- A fix.\n## 1.0.0\n- First.");
    ASSERT_EQ(unended.size(), 2u);
    EXPECT_EQ(unended[0].end_line, 3u);
    EXPECT_EQ(unended[1].line, 3u);
    EXPECT_EQ(unended[1].end_line, 5u);
}

}  // namespace
}  // namespace brox
