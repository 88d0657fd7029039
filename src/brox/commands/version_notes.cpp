#include "brox/commands/version_notes.h"

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "brox/changelog/changelog_file.h"
#include "brox/home/environment.h"
#include "brox/notes/changelog_notes.h"
#include "brox/sys/sys.h"
#include "brox/words/notes_text.h"

namespace brox {
namespace {

struct ChangelogText {
    FileText file;
    std::string path;  // as given, "-" for standard input
};

// The changelog the notes come from: --changelog's file, standard input for "-", else the
// plugin root's CHANGELOG.md; nothing without any of them.
std::optional<ChangelogText> changelog_of(const Arguments& arguments, const Environment& env) {
    ChangelogText changelog;
    if (std::optional<std::string> given = arguments.option("--changelog")) {
        changelog.path = *given;
    } else if (std::optional<std::string> root = plugin_root(env)) {
        changelog.path = changelog_path(*root);
    } else {
        return std::nullopt;
    }
    if (changelog.path != "-") {
        changelog.file = read_file(changelog.path, kMaxChangelogBytes);
        return changelog;
    }
    changelog.file = read_stream(STDIN_FILENO, kMaxChangelogBytes, "standard input");
    return changelog;
}

}  // namespace

int version_notes_main(const Arguments& arguments, const StderrLines& lines) {
    const Environment env = Environment::from_process();
    // The parser has checked that each version given is one.
    NotesRequest request{*Version::parse(*arguments.positional(0)),
                         *Version::parse(*arguments.positional(0)),
                         arguments.flag("--highlights"),
                         {}};
    if (std::optional<std::string> to = arguments.positional(1)) {
        request.to = *Version::parse(*to);
    } else {
        const Installed installed = installed_version(env);
        if (!installed.version) {
            lines.say(notes_without_installed_version(*installed.mistake));
            return 1;
        }
        request.to = *installed.version;
    }
    if (!(request.from < request.to)) {
        lines.say(notes_range_reversed(request.from, request.to));
        return 1;
    }
    const std::optional<ChangelogText> changelog = changelog_of(arguments, env);
    if (!changelog) {
        lines.say(no_plugin_root_for_notes());
        return 1;
    }
    request.changelog = changelog->path;
    const FileText& file = changelog->file;
    if (file.status != ReadStatus::ok) {
        lines.say(
            unreadable_changelog_for_notes(request.changelog, file.status, file.error, file.limit));
        return 1;
    }
    const ChangelogNotes notes =
        notes_between(file.text, request.from, request.to, request.highlights);
    if (!notes.has_releases) {
        lines.say(no_release_for_notes(request.changelog));
        return 1;
    }
    if (notes.releases.empty()) {
        lines.say(no_release_in_range(request, notes));
        return 1;
    }
    const bool json = arguments.flag("--json");
    const std::string out =
        json ? render_notes_json(request, notes) : render_notes_text(request, notes);
    std::fwrite(out.data(), 1, out.size(), stdout);
    // The JSON carries them as "unread". Beside the text, what changes which releases it holds
    // is said where a person sees it; a date is there in the heading as the file writes it.
    if (!json) {
        for (const std::string& what : notes_unread(request, notes, UnreadDates::left_out)) {
            lines.say(what);
        }
    }
    return 0;
}

}  // namespace brox
