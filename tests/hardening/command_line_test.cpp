// brox's command line as a user or a host meets it: usage errors, the exit statuses the man page
// documents, --help, and a Stop hook configured with stray arguments. Every line brox writes on
// stderr is compared whole.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "brox_invocation.h"
#include "checks.h"
#include "env_lock.h"
#include "fixtures.h"
#include "pending_upgrade.h"
#include "sandbox.h"
#include "spool_probes.h"
#include "text.h"

namespace brox_test {
namespace {

namespace fs = std::filesystem;

// "brox version-status --bogus": the command line a table row runs, for its trace.
std::string command_shown(const std::vector<std::string>& args) {
    std::string shown = "brox";
    for (const std::string& arg : args) shown += " " + arg;
    return shown;
}

Invocation with_arguments(Invocation invocation, std::vector<std::string> args) {
    invocation.args = std::move(args);
    return invocation;
}

// A usage error, wherever it is in the command line, exits 2 with exactly one line on stderr:
// brox's own words, naming the option or argument, and where the usage is. Nothing on stdout,
// and the home is not touched.
TEST(command_line, usage_errors_exit_2_with_one_line_naming_the_option) {
    struct Case {
        std::vector<std::string> args;
        const char* line;  // the whole of stderr, less its newline
    };
    const Case cases[] = {
        {{},
         "brox: no command given; the commands are hook-idle, version-notes, version-remind and "
         "version-status; see 'brox --help'"},
        {{"-x"}, "brox: unknown option \"-x\"; see 'brox --help'"},
        {{"--bogus", "version-status"}, "brox: unknown option \"--bogus\"; see 'brox --help'"},
        {{"frobnicate"},
         "brox: unknown command \"frobnicate\"; the commands are hook-idle, version-notes, "
         "version-remind and version-status; see 'brox --help'"},
        {{"version-remind"},
         "brox version-remind: no version given; give one such as 1.10.9; see 'brox "
         "version-remind --help'"},
        {{"version-remind", "1.2.3", "4.5.6"},
         "brox version-remind: unexpected argument \"4.5.6\"; version-remind takes one version; "
         "see 'brox version-remind --help'"},
        {{"version-remind", "--force", "1.2.3"},
         "brox version-remind: unknown option \"--force\"; see 'brox version-remind --help'"},
        {{"version-status", "--bogus"},
         "brox version-status: unknown option \"--bogus\"; see 'brox version-status --help'"},
        {{"version-status", "--version"},
         "brox version-status: unknown option \"--version\"; see 'brox version-status --help'"},
        {{"version-status", "stray"},
         "brox version-status: unexpected argument \"stray\"; version-status takes only "
         "options; see 'brox version-status --help'"},
        {{"version-status", "--session"},
         "brox version-status: --session needs a session ID; see 'brox version-status --help'"},
        {{"version-status", "--session", "--json"},
         "brox version-status: --session needs a session ID; see 'brox version-status --help'"},
        {{"version-status", "--session="},
         "brox version-status: --session needs a session ID; see 'brox version-status --help'"},
        {{"version-status", "--session", "a", "--session", "b"},
         "brox version-status: --session is given 2 times; it takes one ID; see 'brox "
         "version-status --help'"},
        {{"version-status", "--input"},
         "brox version-status: --input needs a FILE, or - for standard input; see 'brox "
         "version-status --help'"},
        {{"version-status", "--json", "--json"},
         "brox version-status: --json is given 2 times; give it once; see 'brox version-status "
         "--help'"},
        {{"version-status", "--block", "--session", "s", "--block", "--block"},
         "brox version-status: --block is given 3 times; give it once; see 'brox version-status "
         "--help'"},
        {{"version-status", "--input", "-", "--input", "-"},
         "brox version-status: --input is given 2 times; it takes one FILE; see 'brox "
         "version-status --help'"},
        {{"version-status", "--session", "s", "--input", "-"},
         "brox version-status: --session and --input exclude each other, as the hook input "
         "names its session; give one of them; see 'brox version-status --help'"},
        {{"version-status", "--json=1"},
         "brox version-status: --json takes no value, but was given \"1\"; see 'brox "
         "version-status --help'"},
        {{"version-status", "--block=false"},
         "brox version-status: --block takes no value, but was given \"false\"; see 'brox "
         "version-status --help'"},
        {{"version-status", "--bogus\x1b[2J"},
         "brox version-status: unknown option \"--bogus\\x1b[2J\"; see 'brox version-status "
         "--help'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(command_shown(c.args));
        std::lock_guard<std::mutex> lock(env_lock());
        const Sandbox sandbox;
        const Invocation invocation =
            with_arguments(hook_idle_command(sandbox.root(), kNewVersion), c.args);

        const CapturedOutput run = run_and_capture(invocation, "");
        EXPECT_EQ(run.status.code(), 2) << debug_form(run.status);
        EXPECT_EQ(run.stderr_bytes, std::string(c.line) + "\n");
        EXPECT_EQ(run.stdout_bytes, "");
        EXPECT_TRUE(fs::is_empty(sandbox.root())) << "a usage error touched the home";
    }
}

// Every exit status the man page documents, each from one invocation that earns it, and no
// status the man page does not list. Every line on stderr carries brox's prefix; each is
// compared whole.
TEST(command_line, each_documented_exit_status_comes_from_its_invocation) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;     // the whole of stderr
        bool pending = true;  // the home holds a pending upgrade; false: no sentinel at all
    };
    // hook-idle's input is empty here, so it names no session.
    const std::string no_session =
        "brox hook-idle: the hook input is not one JSON object (not JSON: at byte 1, syntax error "
        "while parsing value - unexpected end of input; expected '[', '{', or a literal), so this "
        "Stop has no session and announces nothing; a pending notice stays pending for a Stop "
        "whose input names its session\n";
    const Case cases[] = {
        {{},
         2,
         "brox: no command given; the commands are hook-idle, version-notes, version-remind and "
         "version-status; see 'brox --help'\n"},
        {{"frobnicate"},
         2,
         "brox: unknown command \"frobnicate\"; the commands are hook-idle, version-notes, "
         "version-remind and version-status; see 'brox --help'\n"},
        {{"--help"}, 0, ""},
        {{"--version"}, 0, ""},
        {{"hook-idle"}, 0, no_session},
        {{"hook-idle", "stray"},
         0,
         "brox hook-idle: ignoring unexpected arguments (stray); hook-idle takes none, its input "
         "comes on stdin\n" +
             no_session},
        {{"hook-idle", "--session"},
         0,
         "brox hook-idle: ignoring unexpected arguments (--session); hook-idle takes none, its "
         "input comes on stdin\n" +
             no_session},
        {{"version-remind"},
         2,
         "brox version-remind: no version given; give one such as 1.10.9; see 'brox "
         "version-remind --help'\n"},
        {{"version-remind", "not-a-version"},
         1,
         "brox version-remind: VERSION \"not-a-version\" is not a valid semver version; expected "
         "MAJOR.MINOR.PATCH such as 1.10.9, optionally with a -prerelease and a +build suffix; "
         "see 'brox version-remind --help'\n"},
        {{"version-remind", "1.10.9"},
         0,
         "brox version-remind: last seen version set to 1.10.9 in <home>/last-seen-version.json; "
         "the next hook-idle with a perch will announce 1.10.9 -> 1.10.10\n"},
        {{"version-status"}, 0, ""},
        {{"version-status", "--session", "a", "--session", "b"},
         2,
         "brox version-status: --session is given 2 times; it takes one ID; see 'brox "
         "version-status --help'\n"},
        {{"version-status", "--input", "/nonexistent/input.json"},
         1,
         "brox version-status: cannot read the hook input: open /nonexistent/input.json: No such "
         "file or directory\n"},
        {{"version-status", "--input", "/tmp"},
         1,
         "brox version-status: cannot read the hook input: --input /tmp is a directory: name the "
         "file that holds the hook input, or - for standard input\n"},
        // --block answers whether there is a block: the same with --json, which prints the
        // whole report either way.
        {{"version-status", "--block"},
         1,
         "brox version-status: no notice is pending, so there is no block: first install: the "
         "next Stop records 1.10.10 without a notice\n",
         false},
        {{"version-status", "--json", "--block"},
         1,
         "brox version-status: no notice is pending, so there is no block: first install: the "
         "next Stop records 1.10.10 without a notice\n",
         false},
        {{"version-status", "--block"}, 0, ""},
        {{"version-status", "--json", "--block"}, 0, ""},
    };
    std::set<int> tested;
    for (const Case& c : cases) {
        SCOPED_TRACE(command_shown(c.args));
        std::lock_guard<std::mutex> lock(env_lock());
        const Sandbox sandbox;
        if (c.pending) lay_pending_upgrade(sandbox.root());
        const Invocation invocation =
            with_arguments(hook_idle_command(sandbox.root(), kNewVersion), c.args);

        const CapturedOutput run = run_and_capture(invocation, "");
        EXPECT_EQ(run.status.code(), c.status) << debug_form(run.status) << run.stderr_bytes;
        EXPECT_EQ(with_placeholders(run.stderr_bytes, sandbox.root()), c.says);
        const std::string command_prefix = c.args.empty() ? "brox: " : "brox " + c.args[0] + ": ";
        std::istringstream lines(run.stderr_bytes);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_TRUE(line.starts_with("brox: ") || line.starts_with(command_prefix)) << line;
        }
        tested.insert(c.status);
    }

    // The man page's EXIT STATUS section: every number it names at the start of a tagged
    // paragraph (".TP" then ".B <status>").
    std::ifstream man(BROX_MAN_PAGE);
    ASSERT_TRUE(man) << BROX_MAN_PAGE;
    std::set<int> documented;
    bool in_section = false;
    std::string previous;
    for (std::string line; std::getline(man, line); previous = line) {
        if (line.starts_with(".SH")) in_section = line == ".SH EXIT STATUS";
        if (in_section && previous == ".TP" && line.starts_with(".B ")) {
            documented.insert(std::stoi(line.substr(3)));
        }
    }
    EXPECT_EQ(documented, tested);
}

// A host configured with stray arguments still runs its Stop hook: exit 0, stdout empty, one
// stderr line about the arguments, and the notice delivered as it would be without them.
TEST(command_line, hook_idle_with_arguments_still_runs_the_hook) {
    struct Row {
        std::vector<std::string> args;
        const char* line;  // the whole of stderr, less its newline
    };
    const Row rows[] = {
        {{"hook-idle", "extra"},
         "brox hook-idle: ignoring unexpected arguments (extra); hook-idle takes none, its input "
         "comes on stdin"},
        {{"hook-idle", "--session", "test-session"},
         "brox hook-idle: ignoring unexpected arguments (--session test-session); hook-idle "
         "takes none, its input comes on stdin"},
        {{"hook-idle", "--version"},
         "brox hook-idle: ignoring unexpected arguments (--version); hook-idle takes none, its "
         "input comes on stdin"},
    };
    const std::optional<std::string> reference = read_file(BROX_REFERENCE_BLOCK);
    ASSERT_TRUE(reference) << "cannot read " << BROX_REFERENCE_BLOCK;
    for (const Row& row : rows) {
        SCOPED_TRACE(command_shown(row.args));
        std::lock_guard<std::mutex> lock(env_lock());
        const Sandbox sandbox;
        const fs::path& home = sandbox.root();
        lay_pending_upgrade(home);
        const Invocation stop = with_arguments(hook_idle_command(home, kNewVersion), row.args);

        const CapturedOutput run = run_hook_idle(stop, stop_input(kSessionId));

        EXPECT_EQ(run.status.code(), 0) << debug_form(run.status);
        EXPECT_EQ(run.stdout_bytes, "");
        EXPECT_EQ(run.stderr_bytes, std::string(row.line) + "\n");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(sentinel_path(home))));
        EXPECT_EQ(read_sentinel(home), sentinel_text(kNewVersion));
        for (const auto& entry : fs::directory_iterator(home)) {
            const std::string name = entry.path().filename().string();
            EXPECT_FALSE(name.starts_with("last-seen-version.json.tmp")) << "left behind: " << name;
        }
        EXPECT_EQ(spool_version_change_count(home, kPerchId), 1);
        EXPECT_EQ(spool_latest_version_change_body(home, kPerchId), *reference)
            << "the block must be the one a Stop without arguments announces";
    }
}

TEST(command_line, help_and_unknown_commands_say_what_they_are) {
    std::lock_guard<std::mutex> lock(env_lock());
    const Sandbox sandbox;
    const Invocation base = hook_idle_command(sandbox.root(), kNewVersion);

    // Each help ends with what its command reads, prints and exits with, and where to read on.
    const struct {
        std::vector<std::string> args;
        const char* footer;
    } helps[] = {
        {{"--help"},
         "'man brox' for the variables, files and exit statuses. A usage error exits 2."},
        {{"hook-idle", "--help"}, "prints nothing on\nstandard output and always exits 0"},
        {{"version-remind", "--help"}, "Confirms on stderr with what the next Stop will do"},
        {{"version-status", "--help"}, "The first line is the verdict: pending, waiting"},
    };
    for (const auto& h : helps) {
        SCOPED_TRACE(command_shown(h.args));
        const CapturedOutput help = run_hook_idle(with_arguments(base, h.args), "");
        EXPECT_EQ(help.status.code(), 0) << debug_form(help.status);
        EXPECT_NE(help.stdout_bytes.find("Usage:"), std::string::npos) << help.stdout_bytes;
        EXPECT_NE(help.stdout_bytes.find(h.footer), std::string::npos) << help.stdout_bytes;
    }

    const CapturedOutput unknown = run_hook_idle(with_arguments(base, {"foo"}), "");
    EXPECT_EQ(unknown.status.code(), 2) << debug_form(unknown.status);
    EXPECT_EQ(unknown.stdout_bytes, "");
    EXPECT_EQ(unknown.stderr_bytes,
              "brox: unknown command \"foo\"; the commands are hook-idle, version-notes, "
              "version-remind and version-status; see 'brox --help'\n");
    EXPECT_TRUE(fs::is_empty(sandbox.root())) << "neither run may touch the home";
}

}  // namespace
}  // namespace brox_test
