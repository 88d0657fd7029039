/*
 * Fills one fixed text with two versions, their dates, the step count and two command lines, and
 * returns it as the block for the agent. The overloads form a chain: the one for a Notice unpacks
 * it, the one without a command makes one from the summary's path, and both end in the
 * four-argument overload, where the formatting is done. No state is kept between calls.
 */
#include "brox/words/block_text.h"

#include <fmt/format.h>

#include "brox/changelog/release_date.h"
#include "brox/words/notes_text.h"

namespace brox {
namespace {

// fmt parses this whole text, so each name in braces needs a matching fmt::arg in block_text, and
// a literal brace would have to be doubled. {unread} shares its line with the sentence after it:
// an empty value leaves no blank line, and a filled one must bring its own line break, as
// kUnreadChangelog does.
constexpr char kTemplate[] = R"(<zub-version-changelog>
<old>{old}</old>
<old_date>{old_date}</old_date>
<new>{new}</new>
<new_date>{new_date}</new_date>
<step_count>{step_count}</step_count>
<changelog_path>$ZERIRA_PLUGIN_ROOT/CHANGELOG.md</changelog_path>
<instructions>
The plugin was updated from {old} to {new}.
That is {step_count} {releases} since the user last heard about an update.
Tell the user about the update in one short sentence.
Then ask whether they want to see what changed.
Offer exactly three choices: "Yes, full changelog", "Yes, highlights only", "Skip".
On "Yes, full changelog": run this command, which prints every entry after {old} up to {new} as the changelog writes it, and show its output as it is (if it fails, read $ZERIRA_PLUGIN_ROOT/CHANGELOG.md and show those entries):
{notes_command}
On "Yes, highlights only": run this command, which prints what matters most in those entries, and show its output as it is (if it fails, read $ZERIRA_PLUGIN_ROOT/CHANGELOG.md and sum up their main changes):
{highlights_command}
On "Skip": do not read the changelog. Go on with the user's work.
{unread}Read the changelog only if the user picks a yes.
</instructions>
</zub-version-changelog>)";

// Where brox read no changelog, the agent is told so, so that it says so rather than promise
// entries that it may not find either.
constexpr std::string_view kUnreadChangelog =
    "The changelog could not be read when this notice was written: if the user picks a yes, "
    "say so, and promise no entries.\n";

// Returns a view of the caller's characters or of the constant, never a copy, so the entry must
// outlive the result. A date such as "May 2024" comes out as kUnknownDate.
std::string_view checked_date(std::string_view date) {
    return is_iso_date(date) ? date : kUnknownDate;
}

}  // namespace

const std::string_view kVersionChangelogTemplate = kTemplate;

std::string block_text(const Version& old_version, const Version& new_version,
                       const ChangelogSummary& summary, const NotesCommand& command) {
    // A step count of 1 gives "release", while 0 and 2 give "releases". The last argument of
    // notes_command_line is what tells the two commands apart: false for the full notes, true for
    // the highlights.
    return fmt::format(
        kTemplate, fmt::arg("old", old_version.text()), fmt::arg("new", new_version.text()),
        fmt::arg("step_count", summary.step_count),
        fmt::arg("releases", summary.step_count == 1 ? "release" : "releases"),
        fmt::arg("old_date", checked_date(summary.old_entry.date)),
        fmt::arg("new_date", checked_date(summary.new_entry.date)),
        fmt::arg("notes_command", notes_command_line(command, old_version, new_version, false)),
        fmt::arg("highlights_command", notes_command_line(command, old_version, new_version, true)),
        fmt::arg("unread", summary.read ? "" : kUnreadChangelog));
}

std::string block_text(const Version& old_version, const Version& new_version,
                       const ChangelogSummary& summary) {
    // The temporary command lives until this statement ends, by which time the text is in a string
    // of its own.
    return block_text(old_version, new_version, summary, NotesCommand{{}, summary.path});
}

std::string block_text(const Notice& notice) {
    return block_text(notice.old_version, notice.new_version, notice.summary, notice.command);
}

}  // namespace brox
