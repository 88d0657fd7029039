#include "brox/commands/version_notes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "brox/changelog/changelog_file.h"
#include "brox/home/environment.h"
#include "brox/notes/changelog_notes.h"
#include "brox/sys/standard_output.h"
#include "brox/sys/sys.h"
#include "brox/words/notes_text.h"
#include "brox/words/usage_text.h"

namespace brox {
namespace {

bool is_fifo(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// A pipe or FIFO that --changelog names (`--changelog <(git show v1.3.0:CHANGELOG.md)`) is read
// as standard input is, to its end: the user gave it, so waiting for its writer is what they
// asked for.
FileText read_fifo(const std::string& path) {
    try {
        const Fd fd = open_file(path, O_RDONLY);
        return read_stream(fd.get(), kMaxChangelogBytes, path);
    } catch (const FileError& e) {
        FileText failed;
        failed.status = ReadStatus::failed;
        failed.error = e.code().value();
        return failed;
    }
}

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
    if (changelog.path == "-") {
        changelog.file = read_stream(STDIN_FILENO, kMaxChangelogBytes, "standard input");
        return changelog;
    }
    changelog.file = read_file(changelog.path, kMaxChangelogBytes);
    if (changelog.file.status == ReadStatus::not_regular && arguments.option("--changelog") &&
        is_fifo(changelog.path)) {
        changelog.file = read_fifo(changelog.path);
    }
    return changelog;
}

// A version as version-notes takes it: a semantic version, or two parts as a changelog's
// "## 1.7" is read, as 1.7.0.
std::optional<Version> version_argument(std::string_view text) {
    if (std::optional<Version> version = Version::parse(text)) return version;
    const VersionMistake mistake = version_mistake(text);
    if (mistake.kind != VersionMistake::Kind::two_parts) return std::nullopt;
    return Version::parse(mistake.corrected);
}

}  // namespace

int version_notes_main(const Arguments& arguments, const StderrLines& lines) {
    const Environment env = Environment::from_process();
    const std::string from_text = *arguments.positional(0);
    const std::optional<Version> from = version_argument(from_text);
    if (!from) {
        lines.say(not_a_version_argument(lines.command(), "FROM", from_text));
        return 1;
    }
    NotesRequest request{*from, *from, arguments.flag("--highlights"), {}, own_executable_path()};
    if (std::optional<std::string> to_text = arguments.positional(1)) {
        const std::optional<Version> to = version_argument(*to_text);
        if (!to) {
            lines.say(not_a_version_argument(lines.command(), "TO", *to_text));
            return 1;
        }
        request.to = *to;
        if (!(request.from < request.to)) {
            lines.say(notes_range_reversed(request.from, request.to));
            return 1;
        }
    } else {
        const Installed installed = installed_version(env);
        if (!installed.version) {
            lines.say(notes_without_installed_version(*installed.mistake));
            return 1;
        }
        request.to = *installed.version;
        if (!(request.from < request.to)) {
            lines.say(notes_from_not_older_than_installed(request.from, request.to));
            return 1;
        }
    }
    const std::optional<ChangelogText> changelog = changelog_of(arguments, env);
    if (!changelog) {
        lines.say(no_plugin_root_for_notes());
        return 1;
    }
    request.changelog = changelog->path;
    const FileText& file = changelog->file;
    if (file.status != ReadStatus::ok) {
        lines.say(unreadable_changelog_for_notes(request, file.status, file.error, file.limit));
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
    write_stdout(Output::notes, out);
    // The JSON carries them as "unread". Beside the text, everything brox could not read is
    // said where a person sees it: a date it does not read is no date the notice gives.
    if (!json) {
        for (const std::string& what : notes_unread(request, notes)) {
            lines.say(what);
        }
    }
    return 0;
}

}  // namespace brox
