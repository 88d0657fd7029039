/*
 * Makes a summary from one count_transition call, which yields the step count and the release
 * found for each of the two versions. entry_of then goes back to the same text for each version's
 * line and date, as a release's `begin` is an offset into it.
 */
#include "brox/changelog/changelog_summary.h"

#include <optional>

#include "brox/changelog/release_count.h"

namespace brox {
namespace {

// What the summary says of one of the two versions: its release, or where the text names it
// otherwise.
VersionEntry entry_of(std::string_view text, const std::optional<Release>& release,
                      const Version& version) {
    VersionEntry entry;
    if (!release) {
        // `listed` stays false and `date` "unknown", even when a line is found.
        entry.line = find_version_line(text, version);
        return entry;
    }
    entry.listed = true;
    entry.line = version_line(text, release->begin, release->line);
    // Set after the assignment above, which replaces the whole line, flags included.
    entry.line.marked_not_released = release->not_released;
    const ReleaseDate date = release_date(text, *release);
    if (date.date) {
        entry.date = iso_text(*date.date);
    } else {
        // `date` keeps "unknown" here.
        entry.unread_date = date.unread;
        entry.unread_date_line = date.line;
        entry.line.unread_date_under = date.unread_under;
    }
    return entry;
}

}  // namespace

ChangelogSummary summarize_changelog(std::string_view text, const Version& old_version,
                                     const Version& new_version) {
    const CountedTransition counted =
        count_transition(text, old_version, new_version, Counted::count_only);
    ChangelogSummary summary;
    summary.step_count = counted.range.step_count;
    summary.has_release_heading = counted.has_releases;
    summary.old_entry = entry_of(text, counted.of_old, old_version);
    summary.new_entry = entry_of(text, counted.of_new, new_version);
    return summary;
}

}  // namespace brox
