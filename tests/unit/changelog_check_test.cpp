// What changelog-check says of a changelog: each release as the reader takes it, and each line
// it could not read as a careful reader would; and that its list is the one the count, the
// dates and the notes use.

#include "brox/notes/changelog_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "brox/changelog/changelog_summary.h"
#include "brox/changelog/release_date.h"
#include "fixtures.h"

namespace brox {
namespace {

// "LINE VERSIONS DATE@DATE_LINE STATE", a release a row.
std::string releases_of(const ChangelogCheck& check) {
    std::string out;
    for (const CheckedRelease& release : check.releases) {
        static constexpr const char* kStates[] = {"release", "pre-release", "not-released",
                                                  "yanked"};
        std::string versions;
        for (const std::string& v : release.noted.versions)
            versions += (versions.empty() ? "" : ",") + v;
        out += std::to_string(release.noted.line) + " " + versions + " " +
               (release.noted.date ? iso_text(*release.noted.date) : "-") + "@" +
               std::to_string(release.date_line) + " " + kStates[static_cast<int>(release.state)] +
               "\n";
    }
    return out;
}

// "LINE KIND", a line brox could not read a row.
std::string problems_of(const ChangelogCheck& check) {
    static constexpr const char* kKinds[] = {"not_a_release", "unread_date", "listed_twice",
                                             "out_of_order", "unreleased_below"};
    std::string out;
    for (const ChangelogProblem& problem : check.problems) {
        out += std::to_string(problem.line) + " " + kKinds[static_cast<int>(problem.kind)] + "\n";
    }
    return out;
}

TEST(changelog_check, each_release_and_each_line_not_read) {
    struct Row {
        const char* text;
        const char* releases;
        const char* problems = "";
    };
    const Row rows[] = {
        {"# Changelog\n\n## [1.3.0] - 2026-07-20\n### Added\n- A.\n\n## [1.2.0] - 2026-06-01\n",
         "3 1.3.0 2026-07-20@3 release\n7 1.2.0 2026-06-01@7 release\n"},
        {"## 1.3.0\n\n**Released:** 2026-07-20\n", "1 1.3.0 2026-07-20@3 release\n"},
        {"## 1.3.0\n## 1.2.0\n", "1 1.3.0 -@0 release\n2 1.2.0 -@0 release\n"},
        {"## [1.3.0] - 05/06/2026\n", "1 1.3.0 -@1 release\n", "1 unread_date\n"},
        {"## 1.3.0\n\nReleased: July 2026\n", "1 1.3.0 -@3 release\n", "3 unread_date\n"},
        // A setext heading's title of two lines, the date on its second.
        {"# Changelog\n\n1.3.0\n05/06/2026\n---\n", "3 1.3.0 -@4 release\n", "4 unread_date\n"},
        {"## 1.3.0\n## 1.2.0\n## 1.2.0\n",
         "1 1.3.0 -@0 release\n2 1.2.0 -@0 release\n3 1.2.0 -@0 release\n", "3 listed_twice\n"},
        {"## 1.3.0\n## 1.2.0\n## 1.2.5\n",
         "1 1.3.0 -@0 release\n2 1.2.0 -@0 release\n3 1.2.5 -@0 release\n", "3 out_of_order\n"},
        // Of a heading that names a version of each module, the newest is its order.
        {"## [2.1.0/0.9.0]\n## [2.0.0/0.9.5]\n",
         "1 2.1.0,0.9.0 -@0 release\n2 2.0.0,0.9.5 -@0 release\n"},
        // Oldest first is an order too.
        {"## 1.1.0\n## 1.2.0\n## 1.3.0\n",
         "1 1.1.0 -@0 release\n2 1.2.0 -@0 release\n3 1.3.0 -@0 release\n"},
        {"## 1.3.0 (WIP)\n## 1.2.0\n", "1 1.3.0 -@0 not-released\n2 1.2.0 -@0 release\n"},
        {"## 1.3.0\n## 1.2.0 (WIP)\n", "1 1.3.0 -@0 release\n2 1.2.0 -@0 not-released\n",
         "2 unreleased_below\n"},
        // A version passed over is no work in progress left below the releases.
        {"## 1.3.0\n## 1.2.0 (skipped)\n", "1 1.3.0 -@0 release\n2 1.2.0 -@0 not-released\n"},
        {"## Widget 2.4.0\n## 2.5.0\n## Widget 2.3.0\n",
         "1 2.4.0 -@0 release\n3 2.3.0 -@0 release\n", "2 not_a_release\n"},
        {"## Widget 2.4.0\n## Upgrading to 2.5.0\n## Widget 2.3.0\n",
         "1 2.4.0 -@0 release\n3 2.3.0 -@0 release\n"},
        {"## 2.0.0-rc.1\n## [1.9.0] - 2026-01-01 [YANKED]\n",
         "1 2.0.0-rc.1 -@0 pre-release\n2 1.9.0 2026-01-01@2 yanked\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const ChangelogCheck check = check_changelog(row.text);
        EXPECT_EQ(releases_of(check), row.releases);
        EXPECT_EQ(problems_of(check), row.problems);
    }
}

Version v(std::string_view text) {
    return *Version::parse(text);
}

std::string date_text(const NotedRelease& release) {
    return release.date ? iso_text(*release.date) : std::string(kUnknownDate);
}

// The releases changelog-check lists are those the count, the dates and the notes use: for the
// whole range of the file's versions, the notes hold the list's releases with their dates and
// sections, the count is the list's distinct releases, and the notice's dates are the list's.
TEST(changelog_check, lists_what_the_count_the_dates_and_the_notes_use) {
    const std::string texts[] = {
        std::string(brox_test::kSixEntryChangelog),
        "## 1.10.10\n**Release date:** 2026-05-16\n### Added\n- A.\n\n## 1.10.9\n"
        "_2026-05-15_  [Diff](https://example.com/d)\n\n## 1.10.8\n - 2026-05-14 - [2 "
        "commits](x)\n",
        "# Notes for 1.10.10\n### Fixes\n- A.\n# Notes for release 1.10.9 (2026-05-15)\n"
        "# Notes for release 1.10.8\n",
        "#### 1.10\n- **.2**: A fix.\n- **.1**: Another.\n#### 1.9\n- **.4**: More.\n",
        "1.10.10 (2026-05-16)\n\n- A.\n\n1.10.9 (2026-05-15)\n\n- B.\n",
        "## 1.10.10\n## 1.10.10-rc.1\n## 1.10.9 (WIP)\n## 1.10.8 [YANKED]\n## 1.10.8\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const ChangelogCheck check = check_changelog(text);
        ASSERT_FALSE(check.releases.empty());
        const Version newest = v(check.releases.front().noted.versions.front());
        const Version before = v("0.0.1");
        const ChangelogNotes notes = notes_between(text, before, newest, true);
        // Each release the notes hold is the list's release of that line, as the list has it.
        std::size_t found = 0;
        for (const NotedRelease& noted : notes.releases) {
            for (const CheckedRelease& listed : check.releases) {
                if (listed.noted.line != noted.line) continue;
                ++found;
                EXPECT_EQ(listed.noted.versions, noted.versions);
                EXPECT_EQ(date_text(listed.noted), date_text(noted));
                EXPECT_EQ(listed.noted.section, noted.section);
                ASSERT_EQ(listed.noted.sections.size(), noted.sections.size());
                for (std::size_t i = 0; i < noted.sections.size(); ++i) {
                    EXPECT_EQ(listed.noted.sections[i].title, noted.sections[i].title);
                }
                EXPECT_EQ(listed.noted.highlights->parts.size(), noted.highlights->parts.size());
            }
        }
        EXPECT_EQ(found, notes.releases.size());
        // The count is the list's distinct released versions (the newest always counts).
        std::vector<std::string> counted;
        for (const CheckedRelease& listed : check.releases) {
            const bool counts = listed.state == ReleaseState::release ||
                                listed.state == ReleaseState::yanked ||
                                listed.noted.versions.front() == newest.text();
            for (const std::string& version : listed.noted.versions) {
                if (counts && std::find(counted.begin(), counted.end(), version) == counted.end()) {
                    counted.push_back(version);
                }
            }
        }
        const ChangelogSummary summary = summarize_changelog(text, before, newest);
        EXPECT_EQ(summary.step_count, counted.size());
        // The notes hold the pre-releases the count passes over besides, marked so.
        EXPECT_EQ(static_cast<std::size_t>(
                      std::count_if(notes.releases.begin(), notes.releases.end(),
                                    [](const NotedRelease& noted) { return noted.counted; })),
                  counted.size());
        EXPECT_EQ(summary.new_entry.date, date_text(check.releases.front().noted));
    }
}

}  // namespace
}  // namespace brox
