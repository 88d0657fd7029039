#pragma once

// version-notes' output: the notes of the releases between two versions as Markdown, each
// release's section as written (or its highlights), or as one JSON object; and the words of
// what keeps them from being printed.

#include <string>
#include <string_view>

#include "brox/decision/notice.h"
#include "brox/home/environment.h"
#include "brox/notes/changelog_notes.h"
#include "brox/sys/semver.h"
#include "brox/sys/sys.h"

namespace brox {

struct NotesRequest {
    Version from;
    Version to;
    bool highlights = false;
    std::string changelog;  // the path, or "-" for standard input
    std::string program;    // brox's path, for the commands the notes name; empty: "brox"
};

// Every line brox adds to the notes begins with this, and no line of the changelog does: one
// that would is printed with a backslash before it, which Markdown shows as the same text.
inline constexpr std::string_view kBroxLinePrefix = "[brox] ";

// `brox version-notes FROM TO --changelog PATH [--highlights]` as one line for a POSIX shell,
// brox and the changelog as `command` names them.
std::string notes_command_line(const NotesCommand& command, const Version& from, const Version& to,
                               bool highlights);

// What a release that the highlights keep nothing of holds, counted: "4 fixes, 2 other
// changes", "1 change", "3 lines of text", or empty for nothing at all.
std::string left_out_text(const LeftOut& left_out);

// The parts one after another, each ending with a line end (the body's kind of line end where
// one is added). Bullets follow each other as one list; a section, and a bullet after a
// section, is set apart by a blank line unless one is there already. Empty where none is kept.
std::string highlights_text(std::string_view body, const ReleaseHighlights& highlights);

// The sections one after the other, a blank line between, ending in a line break; text from the
// changelog escaped where it holds controls (line breaks and tabs aside) or bytes that are no
// UTF-8.
std::string render_notes_text(const NotesRequest& request, const ChangelogNotes& notes);

// What the notes could not read, one sentence each: the versions they run between that the
// changelog lists no release of, releases listed again, and dates in forms brox does not read.
// One thing the notes could not read, for a script: its kind ("unlisted_from", "unlisted_to",
// "unread_date", "repeated"), the version(s) it is about, its line in the changelog (0 for
// none), the text quoted from it (empty for none), and the sentence.
struct UnreadNote {
    std::string kind;
    std::string version;
    std::size_t line = 0;
    std::string text;
    std::string sentence;
};
std::vector<UnreadNote> unread_notes(const NotesRequest& request, const ChangelogNotes& notes);
std::vector<std::string> notes_unread(const NotesRequest& request, const ChangelogNotes& notes);

// One compact JSON object, ending in a line break.
std::string render_notes_json(const NotesRequest& request, const ChangelogNotes& notes);

// Why there are no notes to print, each in one line with what to do.
std::string no_plugin_root_for_notes();
std::string notes_without_installed_version(const OverrideMistake& mistake);
std::string unreadable_changelog_for_notes(const NotesRequest& request, ReadStatus status,
                                           int error, std::size_t limit);
std::string no_release_for_notes(std::string_view changelog);
std::string notes_range_reversed(const Version& from, const Version& to);
// No TO was given, and FROM is the installed version or newer.
std::string notes_from_not_older_than_installed(const Version& from, const Version& installed);
std::string no_release_in_range(const NotesRequest& request, const ChangelogNotes& notes);

}  // namespace brox
