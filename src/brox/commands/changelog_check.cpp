/*
 * Settles on one changelog, reads it under a size limit and reports on stdout what check_changelog
 * made of its text; a failure before that goes to `lines` instead, and nothing is written to
 * stdout.
 */
#include "brox/commands/changelog_check.h"

#include <unistd.h>

#include <string>

#include "brox/changelog/changelog_file.h"
#include "brox/home/environment.h"
#include "brox/notes/changelog_check.h"
#include "brox/sys/standard_output.h"
#include "brox/sys/sys.h"
#include "brox/words/check_text.h"

namespace brox {

int changelog_check_main(const Arguments& arguments, const StderrLines& lines) {
    std::string path;
    // An argument wins outright: the environment is read for a plugin root only when none was
    // given.
    if (std::optional<std::string> given = arguments.positional(0)) {
        path = *given;
    } else if (std::optional<std::string> root = plugin_root(Environment::from_process())) {
        path = changelog_path(*root);
    } else {
        lines.say(no_plugin_root_for_check());
        return 1;
    }
    const FileText file = path == "-"
                              ? read_stream(STDIN_FILENO, kMaxChangelogBytes, "standard input")
                              : read_file(path, kMaxChangelogBytes);
    if (file.status != ReadStatus::ok) {
        lines.say(unreadable_changelog_for_check(path, file));
        return 1;
    }
    const ChangelogCheck check = check_changelog(file.text);
    write_stdout(Output::check, arguments.flag("--json") ? render_check_json(path, check)
                                                         : render_check_text(path, check));
    // The || is evaluated before the ?:, so either condition gives 1: two releases with one
    // problem exit 1, after their report was written.
    return check.releases.empty() || !check.problems.empty() ? 1 : 0;
}

}  // namespace brox
