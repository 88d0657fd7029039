#include "brox/changelog.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "brox/ascii.h"
#include "brox/printable.h"
#include "brox/sys.h"

namespace brox {
namespace {

// A line kept to quote in a sentence; the sentence shows fewer bytes still.
constexpr std::size_t kKeptLineBytes = 200;

bool is_line_end(char c) {
    return c == '\n' || c == '\r';
}

// The number of distinct versions among `steps`. A changelog lists its releases newest first,
// each once: while that holds, they are distinct as they come and are only counted; otherwise
// they are sorted and deduplicated. On a long changelog this keeps the count linear.
std::size_t distinct_versions(std::vector<const ReleaseVersion*>& steps) {
    bool descending = true;
    for (std::size_t i = 1; i < steps.size() && descending; ++i) {
        descending = compare_versions(*steps[i - 1], *steps[i]) > 0;
    }
    if (descending) return steps.size();
    auto less = [](const ReleaseVersion* a, const ReleaseVersion* b) {
        return compare_versions(*a, *b) < 0;
    };
    auto equal = [](const ReleaseVersion* a, const ReleaseVersion* b) {
        return compare_versions(*a, *b) == 0;
    };
    std::sort(steps.begin(), steps.end(), less);
    return static_cast<std::size_t>(std::unique(steps.begin(), steps.end(), equal) - steps.begin());
}

bool starts_version_word(std::string_view text, std::size_t at) {
    if (at == 0) return true;
    const char c = text[at - 1];
    if (c == 'v' || c == 'V')
        return at == 1 || !(is_letter(text[at - 2]) || is_digit(text[at - 2]));
    return !(is_letter(c) || is_digit(c) || c == '.');
}

bool ends_version_word(std::string_view text, std::size_t at) {
    if (at >= text.size()) return true;
    const char c = text[at];
    if (is_letter(c) || is_digit(c) || c == '_') return false;
    return !((c == '.' || c == '-' || c == '+') && at + 1 < text.size() &&
             (is_digit(text[at + 1]) || is_letter(text[at + 1])));
}

// Where `text` writes `version` as a word of its own ("1.3.0", "v1.3.0", and "1.3" for 1.3.0),
// or npos.
std::size_t find_version_word(std::string_view text, const Version& version) {
    const std::string& full = version.text();
    std::vector<std::string_view> forms = {full};
    if (!version.is_prerelease() && full.ends_with(".0") && full.find('+') == std::string::npos) {
        forms.push_back(std::string_view(full).substr(0, full.size() - 2));
    }
    for (std::string_view form : forms) {
        for (std::size_t at = text.find(form); at != std::string_view::npos;
             at = text.find(form, at + 1)) {
            if (starts_version_word(text, at) && ends_version_word(text, at + form.size())) {
                return at;
            }
        }
    }
    return std::string_view::npos;
}

std::string kept_line(std::string_view line) {
    std::size_t end = 0;
    while (end < line.size() && !is_line_end(line[end])) ++end;
    return std::string(line.substr(0, std::min(end, kKeptLineBytes)));
}

// The line that writes the version at `at`, and its number.
VersionLine line_at(std::string_view text, std::size_t at) {
    std::size_t start = at;
    while (start > 0 && !is_line_end(text[start - 1])) --start;
    VersionLine line;
    line.text = kept_line(text.substr(start));
    std::uint64_t number = 1;
    for (std::size_t i = 0; i < start; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= start || text[i + 1] != '\n'))) {
            ++number;
        }
    }
    line.number = number;
    return line;
}

// What the summary says of one of the two versions.
void describe_entry(std::string_view text, const std::vector<Release>& list,
                    const std::optional<std::size_t>& index, const Version& version, bool& listed,
                    std::string& date, std::string& unread_date, VersionLine& line) {
    if (!index) {
        const std::size_t at = find_version_word(text, version);
        if (at != std::string_view::npos) line = line_at(text, at);
        return;
    }
    const Release& release = list[*index];
    listed = true;
    line.number = release.line;
    line.text = kept_line(release.heading);
    line.marked_not_released = release.not_released;
    if (release.date) {
        date = iso_text(*release.date);
    } else {
        unread_date = release.unread_date;
        const char* heading_end = release.heading.data() + release.heading.size();
        line.unread_date_under = !unread_date.empty() && release.unread_date.data() >= heading_end;
    }
}

}  // namespace

ReleaseRange releases_between(const std::vector<Release>& releases, const Version& old_version,
                              const Version& new_version) {
    ReleaseRange range;
    const bool counts_prereleases = old_version.is_prerelease();
    std::vector<const ReleaseVersion*> steps;
    for (std::size_t i = 0; i < releases.size(); ++i) {
        const Release& release = releases[i];
        bool counted = false;
        for (const ReleaseVersion& v : release.versions) {
            const int to_old = compare_versions(v, old_version);
            const int to_new = compare_versions(v, new_version);
            if (to_old == 0 && !range.old_release) range.old_release = i;
            if (to_new == 0 && !range.new_release) range.new_release = i;
            if (to_old <= 0 || to_new > 0) continue;
            if (to_new == 0) {
                counted = true;
                continue;
            }
            if (release.not_released || (is_prerelease(v) && !counts_prereleases)) continue;
            counted = true;
            steps.push_back(&v);
        }
        if (counted) range.counted.push_back(i);
    }
    range.step_count = distinct_versions(steps) + 1;
    return range;
}

std::string releases(std::uint64_t count) {
    return fmt::format("{} release{}", count, count == 1 ? "" : "s");
}

ChangelogSummary summarize_changelog(std::string_view text, const Version& old_version,
                                     const Version& new_version) {
    const std::vector<Release> list = read_releases(text);
    const ReleaseRange range = releases_between(list, old_version, new_version);
    ChangelogSummary summary;
    summary.step_count = range.step_count;
    summary.has_release_heading = !list.empty();
    describe_entry(text, list, range.old_release, old_version, summary.old_listed, summary.old_date,
                   summary.old_unread_date, summary.old_line);
    describe_entry(text, list, range.new_release, new_version, summary.new_listed, summary.new_date,
                   summary.new_unread_date, summary.new_line);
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
                               const std::string& text, const VersionLine& line) {
    return fmt::format("the {}heading of the {} {} has a date in no form brox reads, {}",
                       line.unread_date_under ? "line under the " : "", whose, version.text(),
                       quoted_start(text, kQuotedHeadingBytes));
}

// Where the file writes a version it lists no release of; empty if nowhere.
std::string mention_clause(const VersionLine& line, const Version& version, bool listed) {
    if (listed || line.number == 0) return {};
    return fmt::format("; line {} names {} but not as a release: {}", line.number, version.text(),
                       quoted_start(line.text, kQuotedHeadingBytes));
}

// What the changelog lacks: no heading, or no heading for a version; empty if it lists both.
std::string missing_headings(const ChangelogSummary& summary, const std::string& file,
                             const Version& old_version, const Version& new_version) {
    if (summary.old_listed && summary.new_listed) return {};
    const std::string mentions = mention_clause(summary.old_line, old_version, summary.old_listed) +
                                 mention_clause(summary.new_line, new_version, summary.new_listed);
    if (!summary.has_release_heading) {
        return file + " has no release heading; the notice says 1 release and unknown dates" +
               mentions;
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
            "installed version {}; {} and unknown dates{}",
            file, old_text, new_text, counted, mentions);
    }
    if (!summary.old_listed) {
        return fmt::format(
            "{} has no release heading for the last seen version {}; {} and an "
            "unknown old date{}",
            file, old_text, counted, mentions);
    }
    return fmt::format(
        "{} has no release heading for the installed version {}; {} and an "
        "unknown new date{}",
        file, new_text, counted, mentions);
}

// A listed version whose release the file marks as not released.
std::string not_released_clause(const VersionLine& line, std::string_view whose,
                                const Version& version, bool listed, const std::string& date,
                                std::string_view which) {
    if (!listed || !line.marked_not_released) return {};
    return fmt::format(
        "line {} marks the {} {} as not released, {}; the notice counts it all "
        "the same{}",
        line.number, whose, version.text(), quoted_start(line.text, kQuotedHeadingBytes),
        date == kUnknownDate ? fmt::format(", with an unknown {} date", which) : std::string());
}

std::string joined(std::initializer_list<std::string> parts, std::string_view between) {
    std::string out;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!out.empty()) out += between;
        out += part;
    }
    return out;
}

std::string describe_dates(const ChangelogSummary& summary, const std::string& file,
                           const std::string& missing, const Version& old_version,
                           const Version& new_version) {
    const bool old_unread = !summary.old_unread_date.empty();
    const bool new_unread = !summary.new_unread_date.empty();
    if (!old_unread && !new_unread) return missing;
    const std::string old_clause =
        old_unread ? unread_date_clause("last seen version", old_version, summary.old_unread_date,
                                        summary.old_line)
                   : std::string();
    const std::string new_clause =
        new_unread ? unread_date_clause("installed version", new_version, summary.new_unread_date,
                                        summary.new_line)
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

}  // namespace

std::string describe_changelog_shortfall(const ChangelogSummary& summary,
                                         const Version& old_version, const Version& new_version) {
    if (!summary.problem.empty()) {
        return summary.problem + "; the notice says 1 release and unknown dates";
    }
    const std::string file = summary.path.empty() ? "the changelog" : summary.path;
    const std::string missing = missing_headings(summary, file, old_version, new_version);
    const std::string dates = describe_dates(summary, file, missing, old_version, new_version);
    const std::string marks =
        joined({not_released_clause(summary.old_line, "last seen version", old_version,
                                    summary.old_listed, summary.old_date, "old"),
                not_released_clause(summary.new_line, "installed version", new_version,
                                    summary.new_listed, summary.new_date, "new")},
               ", and ");
    if (marks.empty()) return dates;
    if (dates.empty()) return fmt::format("{}: {}", file, marks);
    return fmt::format("{}; {}", dates, marks);
}

}  // namespace brox
