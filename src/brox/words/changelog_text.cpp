/*
 * Puts into one line what a changelog summary falls short of: a file that was not read, versions
 * not listed as releases, dates in an unread form, and releases marked as not released.
 * changelog_shortfall_text leads: it returns early for an unread file, and otherwise passes the
 * clause from missing_releases through describe_dates and appends the not-released marks. Between
 * these helpers an empty string means there is nothing to say, and the separators are chosen by
 * that.
 */
#include "brox/words/changelog_text.h"

#include <fmt/format.h>

#include <initializer_list>
#include <string_view>

#include "brox/sys/printable.h"
#include "brox/words/problem_text.h"

namespace brox {
namespace {

// Computed at compile time, so date_forms_text must stay constexpr and return text that lives as
// long as the program.
constexpr std::string_view kDateForms = date_forms_text();

// Text from the changelog for one line of stderr: escaped, so that no control character
// reaches the terminal, and cut short.
constexpr std::size_t kQuotedLineBytes = 60;

// "the notice says 2 releases and an unknown new date".
std::string notice_says(std::uint64_t count, bool old_date_known, bool new_date_known) {
    // Stays empty when both dates are known. Otherwise it starts with a space, so that it can
    // follow the count directly: (1, false, false) gives "the notice says 1 release and unknown
    // dates".
    std::string dates;
    if (!old_date_known && !new_date_known) {
        dates = " and unknown dates";
    } else if (!old_date_known) {
        dates = " and an unknown old date";
    } else if (!new_date_known) {
        dates = " and an unknown new date";
    }
    return fmt::format("the notice says {}{}", releases(count), dates);
}

// Call this only for an entry whose unread_date is not empty. The line number comes from
// unread_date_line rather than the entry's own line, as the date may stand beneath the heading.
std::string unread_date_clause(std::string_view whose, const Version& version,
                               const VersionEntry& entry) {
    return fmt::format("the {}heading of the {} {} has a date in no form brox reads on line {}, {}",
                       entry.line.unread_date_under ? "line under the " : "", whose, version.text(),
                       entry.unread_date_line, quoted_start(entry.unread_date, kQuotedLineBytes));
}

// Where the file writes a version it lists no release of; empty if nowhere.
std::string mention_clause(const VersionLine& line, const Version& version, bool listed) {
    // Line number 0 stands for no mention at all. The clause brings its own leading "; ", so
    // callers append it without checking whether it is empty.
    if (listed || line.number == 0) return {};
    return fmt::format("; line {} names {} but not as a release: {}", line.number, version.text(),
                       quoted_start(line.text, kQuotedLineBytes));
}

// What the changelog lacks: any release, or a release of a version; empty if it lists both.
std::string missing_releases(const ChangelogSummary& summary, const std::string& file,
                             const Version& old_version, const Version& new_version) {
    if (summary.old_entry.listed && summary.new_entry.listed) return {};
    const std::string mentions =
        mention_clause(summary.old_entry.line, old_version, summary.old_entry.listed) +
        mention_clause(summary.new_entry.line, new_version, summary.new_entry.listed);
    // Only unlisted versions count as having unknown dates here. A listed version with an
    // unreadable date still passes as known, and describe_dates adds that afterwards.
    const std::string says =
        notice_says(summary.step_count, summary.old_entry.listed, summary.new_entry.listed);
    // Tested before the cases by version, so that a file without release headings gets the broader
    // message.
    if (!summary.has_release_heading) {
        return fmt::format("{} lists no release brox can read; {}{}", file, says, mentions);
    }
    if (!summary.old_entry.listed && !summary.new_entry.listed) {
        return fmt::format(
            "{} lists no release of the last seen version {} nor of the installed version {}; "
            "{}{}",
            file, old_version.text(), new_version.text(), says, mentions);
    }
    if (!summary.old_entry.listed) {
        return fmt::format("{} lists no release of the last seen version {}; {}{}", file,
                           old_version.text(), says, mentions);
    }
    // Only the case of a listed old version and an unlisted new one gets this far; the returns
    // above took the others.
    return fmt::format("{} lists no release of the installed version {}; {}{}", file,
                       new_version.text(), says, mentions);
}

// A listed version whose release the file marks as not released.
std::string not_released_clause(const VersionLine& line, std::string_view whose,
                                const Version& version, bool listed, const std::string& date,
                                std::string_view which) {
    // A version that is not listed is left to missing_releases, so the two never speak of the same
    // version. `which` is used only when the date is unknown, to name it as the old or the new
    // one.
    if (!listed || !line.marked_not_released) return {};
    return fmt::format(
        "line {} marks the {} {} as not released, {}; the notice counts it all "
        "the same{}",
        line.number, whose, version.text(), quoted_start(line.text, kQuotedLineBytes),
        date == kUnknownDate ? fmt::format(", with an unknown {} date", which) : std::string());
}

// Skips empty parts, so a separator only ever stands between two texts: "a" and "b" with ", and "
// give "a, and b", while "" and "b" give just "b".
std::string joined(std::initializer_list<std::string> parts, std::string_view between) {
    std::string out;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!out.empty()) out += between;
        out += part;
    }
    return out;
}

// Merges the unreadable dates into `missing` and returns the combined sentence, or `missing`
// unchanged, perhaps empty, when neither version has such a date.
std::string describe_dates(const ChangelogSummary& summary, const std::string& file,
                           const std::string& missing, const Version& old_version,
                           const Version& new_version) {
    const bool old_unread = !summary.old_entry.unread_date.empty();
    const bool new_unread = !summary.new_entry.unread_date.empty();
    if (!old_unread && !new_unread) return missing;
    const std::string old_clause =
        old_unread ? unread_date_clause("last seen version", old_version, summary.old_entry)
                   : std::string();
    const std::string new_clause =
        new_unread ? unread_date_clause("installed version", new_version, summary.new_entry)
                   : std::string();
    // This sentence leaves `missing` out. It counts on an unread date being set only for a listed
    // version, in which case `missing` is empty here.
    if (old_unread && new_unread) {
        return fmt::format("{}: {}, and {}; the notice says unknown dates ({})", file, old_clause,
                           new_clause, kDateForms);
    }
    // Exactly one of the two flags is set from here on, so testing the old one settles both the
    // clause and the word.
    const std::string& clause = old_unread ? old_clause : new_clause;
    const char* which = old_unread ? "old" : "new";
    if (missing.empty()) {
        return fmt::format("{}: {}; the notice says an unknown {} date ({})", file, clause, which,
                           kDateForms);
    }
    // `missing` already names the file and the other version's unknown date, hence "too". With the
    // old version unlisted and the new date unreadable, "an unknown old date" is followed by "so
    // the new date is unknown too".
    return fmt::format("{}; {}, so the {} date is unknown too ({})", missing, clause, which,
                       kDateForms);
}

}  // namespace

std::string releases(std::uint64_t count) {
    return fmt::format("{} release{}", count, count == 1 ? "" : "s");
}

std::string unread_changelog_text(const ChangelogSummary& summary) {
    if (summary.read) return {};
    // Comes before the general case because an empty path would leave that message starting with a
    // bare ": ".
    if (summary.path.empty()) {
        return "ZERIRA_PLUGIN_ROOT is not set, so there is no CHANGELOG.md to read";
    }
    return summary.path + ": " + read_status_text(summary.file);
}

// Returns an empty string when the changelog was read and nothing is lacking, so callers can test
// for that.
std::string changelog_shortfall_text(const ChangelogSummary& summary, const Version& old_version,
                                     const Version& new_version) {
    // The count and the two flags are fixed here rather than taken from the summary, so they have
    // to agree with what the notice says when the changelog was not read.
    if (!summary.read) {
        return fmt::format("{}; {}", unread_changelog_text(summary), notice_says(1, false, false));
    }
    const std::string file = summary.path.empty() ? "the changelog" : summary.path;
    const std::string missing = missing_releases(summary, file, old_version, new_version);
    std::string dates = describe_dates(summary, file, missing, old_version, new_version);
    // Marks concern listed versions only, so one can appear beside a missing release of the other
    // version.
    const std::string marks =
        joined({not_released_clause(summary.old_entry.line, "last seen version", old_version,
                                    summary.old_entry.listed, summary.old_entry.date, "old"),
                not_released_clause(summary.new_entry.line, "installed version", new_version,
                                    summary.new_entry.listed, summary.new_entry.date, "new")},
               ", and ");
    if (marks.empty()) return dates;
    // The file is named here only because `dates` is empty; a filled `dates` already begins with
    // it, so the last return does not repeat it.
    if (dates.empty()) return fmt::format("{}: {}", file, marks);
    return fmt::format("{}; {}", dates, marks);
}

}  // namespace brox
