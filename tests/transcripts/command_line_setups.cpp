// The command line: --help and --version, every usage error with its exit status, and the
// commands' own refusals: version-remind's, and version-status's --input and --block.

#include <unistd.h>

#include "fixtures.h"
#include "home_files.h"
#include "setups.h"

namespace brox_test {
namespace {
namespace fs = std::filesystem;

// Used where a step or option takes the session id. The JSON inputs below spell an id out inside
// raw strings instead, so a change to kSessionId does not reach them and has to be carried over by
// hand.
const std::string S(kSessionId);

}  // namespace

// Steps depend on their order. Several setups end with a status step after a run of refused
// commands, so the transcript also shows the state those refusals left behind; a new refusal
// belongs before it. In version_remind the perch is removed after the cases that need it, because
// nothing lays it again, and the last two steps run without it. The help setups have no lay
// function, as their steps refer to nothing in the home.
std::vector<Setup> command_line_setups() {
    // Where a bad argument goes depends on its kind: usage_errors holds mistakes in the shape of
    // the command line, which exit with 2, and version_arguments holds well-placed arguments that
    // are no version, which exit with 1. Near-duplicates are separate cases: "--session=" attaches
    // an empty value and "--session" followed by "" passes one as its own argument. After "--" an
    // argument is an operand even with a leading dash, so "-- --json" tests a surplus operand and
    // "-- -1.0.0" a malformed version, not unknown options.
    return {
        {.name = "help",
         .about = "--help of brox and of each command, and --version",
         .steps = {brox({"--help"}), brox({"-h"}), brox({"--version"}),
                   brox({"hook-idle", "--help"}), brox({"version-status", "--help"}),
                   brox({"version-remind", "--help"}), brox({"version-remind", "-h"}),
                   brox({"version-notes", "--help"}), brox({"changelog-check", "--help"})}},
        {.name = "help_wins",
         .about = "--help and --version win over the usage errors beside them",
         .steps = {brox({"version-status", "--bogus", "--help"}),
                   brox({"version-status", "--session", "--help"}),
                   brox({"version-remind", "--help", "v1"}), brox({"--version", "bogus"}),
                   brox({"--bogus", "--help"})}},
        {.name = "usage_errors",
         .about = "every usage error: one line naming what was wrong, and exit 2",
         .lay = [](const fs::path& h) { lay_home(h); },
         .steps = {brox({}),
                   brox({"status"}),
                   brox({"--bogus"}),
                   brox({"--bogus", "version-status"}),
                   brox({"version-status", "--bogus"}),
                   brox({"version-status", "-x"}),
                   brox({"version-status", "--session"}),
                   brox({"version-status", "--session="}),
                   brox({"version-status", "--session", ""}),
                   brox({"version-status", "--session", "a", "--session", "b"}),
                   brox({"version-status", "--json", "--json"}),
                   brox({"version-status", "--block", "--json", "--block"}),
                   brox({"version-status", "--input"}),
                   brox({"version-status", "--session", S, "--input", "-"}),
                   brox({"version-status", "--json=1"}),
                   brox({"version-status", "--block=yes"}),
                   brox({"version-status", "extra"}),
                   brox({"version-status", "-"}),
                   brox({"version-status", "--", "extra"}),
                   brox({"version-status", "--", "--json"}),
                   brox({"version-remind"}),
                   brox({"version-remind", "1.10.8", "1.10.9"}),
                   brox({"version-remind", "--json", "1.10.8"}),
                   brox({"version-remind", "--", "-1.0.0"}),
                   brox({"version-notes"}),
                   brox({"version-notes", "1.10.7", "1.10.10", "1.10.11"}),
                   brox({"version-notes", "1.10.7", "--highlights", "--highlights"}),
                   brox({"version-notes", "1.10.7", "--changelog"}),
                   brox({"version-notes", "1.10.7", "--block"}),
                   brox({"changelog-check", "a.md", "b.md"}),
                   brox({"changelog-check", "--highlights"}),
                   brox({"hook-idle", "--json"}).stdin_bytes(R"({"session_id":"test-session"})"),
                   status({"--session", S})}},
        {.name = "version_remind",
         .about = "version-remind in each situation: what the next Stop will do with the "
                  "sentinel it sets",
         .lay = [](const fs::path& h) { lay_home(h, ""); },
         .steps = {remind("1.10.9"), remind("1.10.10"), remind("1.10.11"),
                   remind("1.2.0-rc.1+build.7"),
                   remind("1.10.9").with("ZUB_NO_VERSION_NOTICE", "1"),
                   remind("1.10.9").with("ZUB_OVERRIDE_PKG_VERSION", "latest"),
                   remind("1.10.9").with("BROX_ECHO_COMMUNE", "1"),
                   act("the perch is removed",
                       [](Stage& stage) { fs::remove_all(perch_dir(stage.home, kPerchId)); }),
                   remind("1.10.8"), status({"--session", S})}},
        {.name = "version_arguments",
         .about = "a version argument that is none: the same line, with the fix of the usual "
                  "slip, and exit 1 for every command; version-notes reads two parts as a "
                  "changelog does",
         .lay = [](const fs::path& h) { lay_home(h); },
         .steps = {remind("v1.10.9"), brox({"version-notes", "v1.10.9"}),
                   brox({"version-notes", "1.10.9", "V1.10.10"}),
                   brox({"version-notes", " 1.10.9"}), brox({"version-notes", "1.10.9", "latest"}),
                   remind("1.10"), brox({"version-notes", "1.10", "1.10.10"}),
                   brox({"version-notes", "1.10.9", "2.0"}), status({"--session", S})}},
        {.name = "version_remind_not_versions",
         .about = "version-remind refuses what is no version, with the fix of the usual slips",
         .lay = [](const fs::path& h) { lay_home(h); },
         .steps = {remind("v1.10.9"), remind("V1.10.9"), remind(" 1.10.9\n"), remind("1.10"),
                   remind("banana"), remind(""), status({"--session", S})}},
        {.name = "version_notes",
         .about = "version-notes: the releases a notice counts, from the plugin root, a file or "
                  "standard input, in full, as highlights and as JSON, and what it refuses",
         .lay =
             [](const fs::path& h) {
                 // The home's path is known only once this function is called, after the steps
                 // have been listed, so the steps name the files laid here as "<home>/other.md"
                 // and so on. A file renamed here has to be renamed in them too.
                 lay_home(h);
                 // From 1.10.9 to 2.0.0 there are two releases to report, 1.10.10 and 2.0.0, with
                 // the undated Unreleased section above them. 1.10.9 is the oldest heading, so the
                 // step that starts from 1.10.8 asks for a version the text lacks. The Added,
                 // Fixed and Removed sections and the BREAKING bullet give --highlights different
                 // kinds of entry to choose between. The \x1b bytes put real terminal colour codes
                 // into a note; each hex escape ends at the "[", which is no hex digit, whereas a
                 // hex digit there would be read into it.
                 write_file(h / "CHANGELOG.md",
                            "# Changelog\n\n## [Unreleased]\n\n- Work.\n\n"
                            "## [2.0.0] - 2026-06-01\n\n### Added\n\n- A command.\n\n"
                            "### Fixed\n\n- A fix.\n\n### Removed\n\n- The old flag.\n\n"
                            "## [1.10.10] - 2026-05-16\n\n- BREAKING: the record moved.\n"
                            "- A fix with \x1b[31mcolour\x1b[0m.\n\n"
                            "## [1.10.9] - 2026-05-15\n\n- Another fix.\n");
                 // The 3.x versions do not occur in CHANGELOG.md, so notes for them must come from
                 // the source named by --changelog. The steps that read standard input use the
                 // same two versions with other bullets, "From standard input." and "From a
                 // pipe.", so the printed text tells the three sources apart.
                 write_file(h / "other.md",
                            "# Other\n\n## 3.1.0\n\n- Elsewhere.\n\n"
                            "## 3.0.0\n\n- Before.\n");
                 // A readable file with no version in it, to set against missing.md, which this
                 // setup does not create.
                 write_file(h / "prose.md", "# Notes\n\nNothing released yet.\n");
             },
         .steps = {brox({"version-notes", "1.10.9"}), brox({"version-notes", "1.10.9", "2.0.0"}),
                   brox({"version-notes", "1.10.9", "2.0.0", "--highlights"}),
                   brox({"version-notes", "1.10.9", "2.0.0", "--json"}),
                   brox({"version-notes", "1.10.9", "2.0.0", "--highlights", "--json"}),
                   // What the notes could not read is in the JSON; beside the text, on stderr.
                   brox({"version-notes", "1.10.8", "2.0.0", "--json"}),
                   brox({"version-notes", "3.0.0", "3.1.0", "--changelog", "<home>/other.md"}),
                   brox({"version-notes", "3.0.0", "3.1.0", "--changelog", "-"})
                       .stdin_bytes("## 3.1.0\n\n- From standard input.\n\n## 3.0.0\n"),
                   // A pipe the shell names, as <(git show v3.0.0:CHANGELOG.md) does.
                   brox({"version-notes", "3.0.0", "3.1.0", "--changelog", "/dev/stdin"})
                       .stdin_bytes("## 3.1.0\n\n- From a pipe.\n\n## 3.0.0\n"),
                   brox({"version-notes", "2.0.0", "1.10.9"}),
                   brox({"version-notes", "1.10.10", "1.10.10"}),
                   brox({"version-notes", "1.10.10", "1.10.11"}),
                   brox({"version-notes", "1.10.10"}), brox({"version-notes", "2.0.0"}),
                   brox({"version-notes", "0.1.0", "0.9.0"}),
                   brox({"version-notes", "2.0.0", "3.0.0"}),
                   brox({"version-notes", "1.10.9", "--changelog", "<home>/prose.md"}),
                   brox({"version-notes", "1.10.9", "--changelog", "<home>/missing.md"}),
                   brox({"version-notes", "1.10.9", "--changelog", "<home>/broxery"}),
                   brox({"version-notes", "1.10.9"}).without("ZERIRA_PLUGIN_ROOT"),
                   brox({"version-notes", "1.10.9"}).with("ZUB_OVERRIDE_PKG_VERSION", "latest"),
                   brox({"version-notes", "1.10.9"}).with("ZUB_OVERRIDE_PKG_VERSION", "v2.0.0")}},
        {.name = "changelog_check",
         .about = "changelog-check: each release brox reads and each line it could not, from the "
                  "plugin root, a file or standard input, as text and JSON, and what it refuses",
         .lay =
             [](const fs::path& h) {
                 lay_home(h);
                 // Several shortfalls share one text, so a single run shows them listed together:
                 // a date written 05/16/2026, a release without a date, a heading marked WIP, and
                 // 1.10.10 appearing twice. The order is broken as well: reading down, 2.0.0 and
                 // 1.10.10 fall as they should, then 1.10.11 rises. Sorting or tidying these
                 // headings would remove the cases.
                 write_file(h / "CHANGELOG.md",
                            "# Changelog\n\n## [Unreleased]\n\n- Work.\n\n"
                            "## [2.0.0] - 2026-06-01\n\n### Added\n\n- A command.\n\n"
                            "### Fixed\n\n- A fix.\n\n"
                            "## [1.10.10] - 05/16/2026\n\n- BREAKING: the record moved.\n\n"
                            "## [1.10.11]\n\n- Out of order.\n\n"
                            "## [1.10.9] (WIP)\n\n- Not yet.\n\n"
                            "## [1.10.10] - 2026-05-16\n\n- Again.\n");
                 // Unusual but readable forms: a product name before the version, a date under the
                 // heading after a bold label, and a skipped version between two releases.
                 // changelog_setups() has a family for each of these, so a change in how one is
                 // read should show in both places.
                 write_file(h / "clean.md",
                            "# Widget\n\n## Widget 3.1.0\n**Released:** 2026-07-01\n\n"
                            "### Security\n\n- A hole closed.\n\n### Fixed\n\n- A fix.\n\n"
                            "## 3.0.1 (skipped)\n\n## Widget 3.0.0 - 2026-06-01\n\n"
                            "- First.\n");
                 // The middle heading breaks with its neighbours twice: it lacks the name Widget,
                 // and 3.2.0 stands below the lower 3.1.0.
                 write_file(h / "style.md", "## Widget 3.1.0\n\n## 3.2.0\n\n## Widget 3.0.0\n");
                 write_file(h / "prose.md", "# Notes\n\nNothing released yet.\n");
             },
         .steps = {brox({"changelog-check"}), brox({"changelog-check", "--json"}),
                   brox({"changelog-check", "<home>/clean.md"}),
                   brox({"changelog-check", "<home>/clean.md", "--json"}),
                   brox({"changelog-check", "<home>/style.md"}),
                   brox({"changelog-check", "-"}).stdin_bytes("## 3.1.0\n\n## 3.0.0\n"),
                   brox({"changelog-check", "<home>/prose.md"}),
                   brox({"changelog-check", "<home>/prose.md", "--json"}),
                   brox({"changelog-check", "<home>/missing.md"}),
                   brox({"changelog-check"}).without("ZERIRA_PLUGIN_ROOT")}},
        {.name = "status_input",
         .about = "version-status --input: a file, standard input, and the inputs it cannot use",
         .lay =
             [](const fs::path& h) {
                 lay_home(h);
                 // The files fail at different depths, so each needs its own content:
                 // no-session.json is valid JSON without a session_id, odd.json has the session
                 // but gives stop_hook_active as a string where no-session.json has a boolean, and
                 // not-json.json does not parse at all. missing.json is named by a step but must
                 // not be created here.
                 write_file(h / "input.json", R"({"session_id":"test-session"})");
                 write_file(h / "no-session.json", R"({"stop_hook_active":false})");
                 write_file(h / "odd.json",
                            R"({"session_id":"test-session","stop_hook_active":"yes"})");
                 write_file(h / "not-json.json", "session_id=test-session");
             },
         .steps =
             {status({"--input", "<home>/input.json"}),
              status({"--input", "-"}).stdin_bytes(R"({"session_id":"test-session"})"),
              status({"--input", "-", "--block"}).stdin_bytes(R"({"session_id":"test-session"})"),
              status({"--input", "<home>/no-session.json"}), status({"--input", "<home>/odd.json"}),
              status({"--input", "<home>/not-json.json"}),
              status({"--input", "<home>/not-json.json", "--json"}),
              status({"--input", "<home>/missing.json"}), status({"--input", "<home>/broxery"}),
              status({"--input", "-"})}},
    };
}

}  // namespace brox_test
