#include "brox/changelog.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "brox/markdown_lines.h"
#include "brox/printable.h"
#include "brox/release_heading.h"
#include "brox/sys.h"

namespace brox {
namespace {

// Calls `visit` with each version a release heading names and the heading, in text order.
template <typename Visit>
void for_each_release(std::string_view text, Visit visit) {
    Headings headings(text);
    while (std::optional<Heading> heading = headings.next()) {
        std::optional<ReleaseHeading> release = parse_release_heading(*heading);
        if (!release) continue;
        visit(release->version, *release);
        for (const Version& version : release->more_versions) visit(version, *release);
    }
}

// A version's entry: the date of its first heading, or what that heading holds in its place.
void take_date(const ReleaseHeading& heading, std::string& date, std::string& unread_date) {
    if (heading.date) {
        date = iso_text(*heading.date);
    } else {
        unread_date = heading.unread_date;
    }
}

}  // namespace

std::string releases(std::uint64_t count) {
    return fmt::format("{} release{}", count, count == 1 ? "" : "s");
}

ChangelogSummary summarize_changelog(std::string_view text, const Version& old_version,
                                     const Version& new_version) {
    ChangelogSummary summary;
    bool old_seen = false;
    bool new_seen = false;
    // Whether v, compared to the old and the new version, is a step of the transition. A
    // pre-release counts only for a user who was on one, except the installed version itself.
    const bool counts_prereleases = old_version.is_prerelease();
    auto is_step = [counts_prereleases](const Version& v, int to_old, int to_new) {
        return to_old > 0 && to_new <= 0 &&
               (to_new == 0 || counts_prereleases || !v.is_prerelease());
    };
    // A changelog lists its releases newest first, each once. While that holds, the steps are
    // distinct as they come and are only counted; otherwise they are collected, sorted and
    // deduplicated in a second pass. On a long changelog this keeps the count linear.
    std::size_t in_order = 0;
    std::optional<Version> last_step;
    bool descending = true;
    for_each_release(text, [&](const Version& v, const ReleaseHeading& heading) {
        summary.has_release_heading = true;
        int to_old = compare_precedence(v, old_version);
        int to_new = compare_precedence(v, new_version);
        // The first heading of a version is its entry; a later duplicate does not change it.
        if (!old_seen && to_old == 0) {
            old_seen = true;
            take_date(heading, summary.old_date, summary.old_unread_date);
        }
        if (!new_seen && to_new == 0) {
            new_seen = true;
            take_date(heading, summary.new_date, summary.new_unread_date);
        }
        if (!descending || !is_step(v, to_old, to_new)) return;
        if (last_step && !(v < *last_step)) {
            descending = false;
            return;
        }
        last_step = v;
        ++in_order;
    });
    std::size_t distinct = in_order;
    if (!descending) {
        std::vector<Version> steps;
        for_each_release(text, [&](const Version& v, const ReleaseHeading&) {
            if (is_step(v, compare_precedence(v, old_version),
                        compare_precedence(v, new_version))) {
                steps.push_back(v);
            }
        });
        // A release listed twice is still one release.
        std::sort(steps.begin(), steps.end());
        auto equal = [](const Version& a, const Version& b) {
            return compare_precedence(a, b) == 0;
        };
        distinct = static_cast<std::size_t>(std::unique(steps.begin(), steps.end(), equal) -
                                            steps.begin());
    }
    summary.step_count = std::max<std::uint64_t>(1, distinct);
    summary.old_listed = old_seen;
    summary.new_listed = new_seen;
    return summary;
}

std::string changelog_path(const std::string& plugin_root) {
    return plugin_root + "/CHANGELOG.md";
}

ChangelogSummary read_changelog_summary(const std::optional<std::string>& plugin_root,
                                        const Version& old_version, const Version& new_version) {
    ChangelogSummary unread;
    if (!plugin_root) {
        unread.problem = "ZERIRA_PLUGIN_ROOT is not set, so there is no CHANGELOG.md to read";
        return unread;
    }
    std::string path = changelog_path(*plugin_root);
    FileText file = read_file(path, kMaxChangelogBytes);
    if (file.status != ReadStatus::ok) {
        unread.problem = path + ": " + file.describe();
        return unread;
    }
    ChangelogSummary summary = summarize_changelog(file.text, old_version, new_version);
    summary.path = std::move(path);
    return summary;
}

namespace {

constexpr std::string_view kDateForms =
    "brox reads dates such as 2026-07-20, July 20, 2026, 20 July 2026 and 20.07.2026";

// Text from the changelog for one line of stderr: escaped, so that no control character
// reaches the terminal, and cut short.
constexpr std::size_t kQuotedHeadingBytes = 60;

std::string unread_date_clause(std::string_view whose, const Version& version,
                               const std::string& text) {
    return fmt::format("the heading of the {} {} has a date in no form brox reads, {}", whose,
                       version.text(), quoted_start(text, kQuotedHeadingBytes));
}

// What the changelog lacks: no heading, or no heading for a version; empty if it lists both.
std::string missing_headings(const ChangelogSummary& summary, const std::string& file,
                             const Version& old_version, const Version& new_version) {
    if (summary.old_listed && summary.new_listed) return {};
    if (!summary.has_release_heading) {
        return file + " has no release heading; the notice says 1 release and unknown dates";
    }
    const std::string& old_text = old_version.text();
    const std::string& new_text = new_version.text();
    std::string counted = fmt::format(
        "the notice says {}, counted from the headings after {} up "
        "to {} (at least 1),",
        releases(summary.step_count), old_text, new_text);
    if (!summary.old_listed && !summary.new_listed) {
        return fmt::format(
            "{} has no release heading for the last seen version {} nor for the "
            "installed version {}; {} and unknown dates",
            file, old_text, new_text, counted);
    }
    if (!summary.old_listed) {
        return fmt::format(
            "{} has no release heading for the last seen version {}; {} and an "
            "unknown old date",
            file, old_text, counted);
    }
    return fmt::format(
        "{} has no release heading for the installed version {}; {} and an "
        "unknown new date",
        file, new_text, counted);
}

}  // namespace

std::string describe_changelog_shortfall(const ChangelogSummary& summary,
                                         const Version& old_version, const Version& new_version) {
    if (!summary.problem.empty()) {
        return summary.problem + "; the notice says 1 release and unknown dates";
    }
    const std::string file = summary.path.empty() ? "the changelog" : summary.path;
    std::string missing = missing_headings(summary, file, old_version, new_version);
    const bool old_unread = !summary.old_unread_date.empty();
    const bool new_unread = !summary.new_unread_date.empty();
    if (!old_unread && !new_unread) return missing;
    const std::string old_clause =
        old_unread ? unread_date_clause("last seen version", old_version, summary.old_unread_date)
                   : std::string();
    const std::string new_clause =
        new_unread ? unread_date_clause("installed version", new_version, summary.new_unread_date)
                   : std::string();
    if (old_unread && new_unread) {
        return fmt::format("{}: {}, and {}; the notice says unknown dates ({})", file, old_clause,
                           new_clause, kDateForms);
    }
    const std::string& clause = old_unread ? old_clause : new_clause;
    const char* which = old_unread ? "old" : "new";
    if (missing.empty()) {
        return fmt::format("{}: {}; the notice says an unknown {} date ({})", file, clause, which,
                           kDateForms);
    }
    return fmt::format("{}; {}, so the {} date is unknown too ({})", missing, clause, which,
                       kDateForms);
}

}  // namespace brox
