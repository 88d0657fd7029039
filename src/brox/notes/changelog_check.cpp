/*
 * Judges a changelog's releases in one pass in file order, giving each a state and a date line and
 * collecting problems. The direction of the list is settled first, because the order checks depend
 * on it. During the pass, a map of versions seen and a pointer to the topmost released entry let a
 * release be held against those above it. Left-out headings join afterwards, and a final sort
 * restores line order.
 */
#include "brox/notes/changelog_check.h"

#include <algorithm>
#include <map>
#include <utility>

#include "brox/changelog/release_list.h"
#include "brox/sys/ascii.h"

namespace brox {
namespace {

struct VersionLess {
    bool operator()(const ReleaseVersion& a, const ReleaseVersion& b) const {
        return compare_versions(a, b) < 0;
    }
};

// The release must name at least one version: the iterator is dereferenced without a check.
const ReleaseVersion& highest(const Release& release) {
    return *std::max_element(release.versions.begin(), release.versions.end(), VersionLess());
}

const ReleaseVersion& lowest(const Release& release) {
    return *std::min_element(release.versions.begin(), release.versions.end(), VersionLess());
}

// Whether `title` holds `word` (lower case) in any letter case: "## [0.0.5] [YANKED]".
bool says(std::string_view title, std::string_view word) {
    // Whole runs of letters are compared, so "[YANKED]" matches "yanked" but "unyanked" does not.
    for (std::size_t at = find_letter(title, 0); at < title.size();) {
        std::size_t end = at;
        while (end < title.size() && is_letter(title[end])) ++end;
        if (equals_lower(title.substr(at, end - at), word)) return true;
        at = find_letter(title, end);
    }
    return false;
}

// A version the file says was never published ("## 0.66 (skipped)") is no work in progress
// that stands below the releases by mistake.
bool passed_over(const Release& release) {
    return says(release.title, "skipped") || says(release.title, "unpublished");
}

// The first match wins, so a yanked pre-release counts as yanked. One ordinary version among
// pre-releases makes the whole heading a release.
ReleaseState state_of(const Release& release) {
    if (release.not_released) return ReleaseState::not_released;
    if (says(release.title, "yanked")) return ReleaseState::yanked;
    const bool all_pre = std::all_of(release.versions.begin(), release.versions.end(),
                                     [](const ReleaseVersion& v) { return is_prerelease(v); });
    return all_pre ? ReleaseState::pre_release : ReleaseState::release;
}

}  // namespace

ChangelogCheck check_changelog(std::string_view text) {
    ChangelogCheck check;
    const std::vector<Release> releases = read_releases(text);
    if (releases.size() >= 2) {
        // Only the two ends of the file decide: 2.0.0 first and 1.0.0 last means newest first,
        // whatever stands between. A tie counts as newest first too.
        check.newest_first =
            compare_versions(highest(releases.front()), lowest(releases.back())) >= 0;
    }
    std::map<ReleaseVersion, std::size_t, VersionLess> listed;  // each version's first line
    const Release* released_above = nullptr;
    for (std::size_t i = 0; i < releases.size(); ++i) {
        const Release& release = releases[i];
        CheckedRelease checked;
        checked.noted = note_release(text, release, true);
        checked.date_line = release_date(text, release).line;
        checked.state = state_of(release);
        const std::string version = version_text(release.versions.front());
        if (!checked.noted.unread_date.empty()) {
            check.problems.push_back({ChangelogProblem::Kind::unread_date,
                                      checked.date_line,
                                      checked.noted.unread_date,
                                      version,
                                      0,
                                      {}});
        }
        bool twice = false;
        for (const ReleaseVersion& v : release.versions) {
            const auto [first, inserted] = listed.emplace(v, release.line);
            // One problem per release is enough, yet the loop goes on so that the remaining
            // versions are still recorded. emplace keeps the existing entry, so a third listing
            // also points to the first line.
            if (inserted || twice) continue;
            twice = true;
            check.problems.push_back({ChangelogProblem::Kind::listed_twice,
                                      release.line,
                                      release.heading,
                                      version_text(v),
                                      first->second,
                                      {}});
        }
        // Only the direct neighbour above counts: in 2.0.0, 1.1.0, 1.3.0, 1.0.0 the list is newest
        // first, so 1.3.0 is reported against 1.1.0, while 1.0.0 fits below 1.3.0. A release
        // already reported as listed twice is not reported again here.
        if (i > 0 && !twice) {
            const Release& above = releases[i - 1];
            // A heading may name several versions, each of its own module: its newest counts.
            const int to_above = compare_versions(highest(release), highest(above));
            const bool fits = check.newest_first ? to_above < 0 : to_above > 0;
            if (!fits) {
                check.problems.push_back({ChangelogProblem::Kind::out_of_order, release.line,
                                          release.heading, version, above.line,
                                          version_text(highest(above))});
            }
        }
        if (release.not_released && !passed_over(release) && released_above != nullptr &&
            check.newest_first) {
            check.problems.push_back({ChangelogProblem::Kind::unreleased_below,
                                      release.line,
                                      release.heading,
                                      version,
                                      released_above->line,
                                      {}});
        }
        // Set once, so it stays on the topmost entry not marked as unreleased; yanked releases and
        // pre-releases qualify.
        if (!release.not_released && released_above == nullptr) released_above = &release;
        check.releases.push_back(std::move(checked));
    }
    for (const LeftOutHeading& heading : left_out_headings(text)) {
        check.problems.push_back(
            {ChangelogProblem::Kind::not_a_release, heading.line, heading.heading, {}, 0, {}});
    }
    // Needed because a date's line can differ from its heading's and left-out headings are
    // appended last. Stability keeps problems of one line in the order they were found.
    std::stable_sort(
        check.problems.begin(), check.problems.end(),
        [](const ChangelogProblem& a, const ChangelogProblem& b) { return a.line < b.line; });
    return check;
}

}  // namespace brox
