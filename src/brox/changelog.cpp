#include "brox/changelog.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "brox/ascii.h"
#include "brox/markdown_lines.h"
#include "brox/release_heading.h"
#include "brox/sys.h"

namespace brox {
namespace {

// Calls `visit` with each release heading, in text order.
template <typename Visit>
void for_each_heading(std::string_view text, Visit visit) {
    HeadingLines lines(text);
    while (std::optional<std::string_view> line = lines.next()) {
        if (std::optional<ReleaseHeading> heading = parse_release_heading(*line)) visit(*heading);
    }
}

std::string releases(std::uint64_t count) {
    return fmt::format("{} release{}", count, count == 1 ? "" : "s");
}

}  // namespace

bool is_iso_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!is_digit(text[i])) return false;
    }
    return true;
}

ChangelogSummary summarize_changelog(std::string_view text, const Version& old_version,
                                     const Version& new_version) {
    ChangelogSummary summary;
    bool old_seen = false;
    bool new_seen = false;
    // A changelog lists its releases newest first, each once. While that holds, the steps are
    // distinct as they come and are only counted; otherwise they are collected, sorted and
    // deduplicated in a second pass. On a long changelog this keeps the count linear.
    std::size_t in_order = 0;
    std::optional<Version> last_step;
    bool descending = true;
    for_each_heading(text, [&](const ReleaseHeading& heading) {
        const Version& v = heading.version;
        summary.has_release_heading = true;
        int to_old = compare_precedence(v, old_version);
        int to_new = compare_precedence(v, new_version);
        // The first heading of a version is its entry; a later duplicate does not change it.
        if (!old_seen && to_old == 0) {
            old_seen = true;
            if (!heading.date.empty()) summary.old_date = heading.date;
        }
        if (!new_seen && to_new == 0) {
            new_seen = true;
            if (!heading.date.empty()) summary.new_date = heading.date;
        }
        if (!descending || to_old <= 0 || to_new > 0) return;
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
        for_each_heading(text, [&](const ReleaseHeading& heading) {
            const Version& v = heading.version;
            if (old_version < v && !(new_version < v)) steps.push_back(v);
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

std::string describe_changelog_shortfall(const ChangelogSummary& summary,
                                         const Version& old_version, const Version& new_version) {
    constexpr std::string_view unknown_dates = "; the notice says 1 release and unknown dates";
    if (!summary.problem.empty()) return summary.problem + std::string(unknown_dates);
    if (summary.old_listed && summary.new_listed) return {};
    const std::string file = summary.path.empty() ? "the changelog" : summary.path;
    if (!summary.has_release_heading) {
        return file + " has no release heading" + std::string(unknown_dates);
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

}  // namespace brox
