// What changelog-check says of a changelog: each release as the reader takes it, and each line
// it could not read as a careful reader would.

#include "brox/notes/changelog_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brox/changelog/release_date.h"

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
        {"## 1.3.0\n## 1.2.0\n## 1.2.0\n",
         "1 1.3.0 -@0 release\n2 1.2.0 -@0 release\n3 1.2.0 -@0 release\n", "3 listed_twice\n"},
        {"## 1.3.0\n## 1.2.0\n## 1.2.5\n",
         "1 1.3.0 -@0 release\n2 1.2.0 -@0 release\n3 1.2.5 -@0 release\n", "3 out_of_order\n"},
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

}  // namespace
}  // namespace brox
