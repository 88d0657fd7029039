#include "brox/changelog.h"

#include <algorithm>
#include <vector>

#include "brox/ascii.h"
#include "brox/sys.h"

namespace brox {
namespace {

struct Heading {
    std::optional<Version> version;
    std::string_view date;  // empty if missing or malformed
};

// "## [<version>]" optionally followed by " - <date>" and, as Keep a Changelog allows for
// yanked releases, further text after a blank.
Heading parse_heading(std::string_view line) {
    Heading heading;
    constexpr std::string_view prefix = "## [";
    if (!line.starts_with(prefix)) return heading;
    line.remove_prefix(prefix.size());
    std::size_t close = line.find(']');
    if (close == std::string_view::npos) return heading;
    heading.version = Version::parse(line.substr(0, close));
    std::string_view rest = line.substr(close + 1);
    constexpr std::string_view separator = " - ";
    if (rest.starts_with(separator)) {
        rest.remove_prefix(separator.size());
        std::string_view date = rest.substr(0, 10);
        bool ends = rest.size() == 10 || (rest.size() > 10 && rest[10] == ' ');
        if (ends && is_iso_date(date)) heading.date = date;
    }
    return heading;
}

// Calls `visit` with each release heading, in text order. Only lines that start with "## ["
// can be headings, so the search jumps from one such prefix to the next instead of splitting
// every line.
template <typename Visit>
void for_each_heading(std::string_view text, Visit visit) {
    constexpr std::string_view prefix = "## [";
    for (std::size_t at = text.find(prefix); at != std::string_view::npos;
         at = text.find(prefix, at + 1)) {
        if (at != 0 && text[at - 1] != '\n') continue;
        std::string_view line = text.substr(at, text.find('\n', at) - at);
        if (line.ends_with('\r')) line.remove_suffix(1);
        Heading heading = parse_heading(line);
        if (heading.version) visit(heading);
    }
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
    for_each_heading(text, [&](const Heading& heading) {
        const Version& v = *heading.version;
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
        for_each_heading(text, [&](const Heading& heading) {
            const Version& v = *heading.version;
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
    return summarize_changelog(file.text, old_version, new_version);
}

}  // namespace brox
