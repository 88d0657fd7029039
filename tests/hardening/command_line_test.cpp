// brox's command line as a user or a host meets it: usage errors, the exit statuses the man page
// documents, --help, and a Stop hook configured with stray arguments. The words of each line are
// the transcripts' (usage_errors.txt, help.txt); these hold what each line names, its prefix and
// its count, and the exit status.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "brox_invocation.h"
#include "checks.h"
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
// brox's own words (usage_errors.txt holds them), naming the option or argument, and where the
// usage is. Nothing on stdout, and the home is not touched.
TEST(command_line, usage_errors_exit_2_with_one_line_naming_the_option) {
    struct Case {
        std::vector<std::string> args;
        const char* command;  // whose usage the line points to: "" for brox's own
        const char* names;    // the option or argument, as the line quotes it
    };
    const Case cases[] = {
        {{}, "", "hook-idle, version-notes, version-remind and version-status"},
        {{"-x"}, "", "\"-x\""},
        {{"--bogus", "version-status"}, "", "\"--bogus\""},
        {{"frobnicate"}, "", "\"frobnicate\""},
        {{"version-remind"}, "version-remind", "version"},
        {{"version-remind", "1.2.3", "4.5.6"}, "version-remind", "\"4.5.6\""},
        {{"version-remind", "--force", "1.2.3"}, "version-remind", "\"--force\""},
        {{"version-status", "--bogus"}, "version-status", "\"--bogus\""},
        {{"version-status", "--version"}, "version-status", "\"--version\""},
        {{"version-status", "stray"}, "version-status", "\"stray\""},
        {{"version-status", "--session"}, "version-status", "--session"},
        {{"version-status", "--session", "--json"}, "version-status", "--session"},
        {{"version-status", "--session="}, "version-status", "--session"},
        {{"version-status", "--session", "a", "--session", "b"}, "version-status", "--session"},
        {{"version-status", "--input"}, "version-status", "--input"},
        {{"version-status", "--json", "--json"}, "version-status", "--json"},
        {{"version-status", "--block", "--session", "s", "--block", "--block"},
         "version-status",
         "--block"},
        {{"version-status", "--input", "-", "--input", "-"}, "version-status", "--input"},
        {{"version-status", "--session", "s", "--input", "-"},
         "version-status",
         "--session and --input"},
        {{"version-status", "--json=1"}, "version-status", "\"1\""},
        {{"version-status", "--block=false"}, "version-status", "\"false\""},
        // An escape sequence in an argument is written escaped, never raw to the terminal.
        {{"version-status", "--bogus\x1b[2J"}, "version-status", "\"--bogus\\x1b[2J\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(command_shown(c.args));
        const Sandbox sandbox;
        const Invocation invocation =
            with_arguments(hook_idle_command(sandbox.root(), kNewVersion), c.args);

        const CapturedOutput run = run_and_capture(invocation, "");
        EXPECT_EQ(run.status.code(), 2) << debug_form(run.status);
        const std::string& said = run.stderr_bytes;
        const std::string who = *c.command == '\0' ? "brox" : "brox " + std::string(c.command);
        EXPECT_TRUE(said.starts_with(who + ": ")) << said;
        EXPECT_TRUE(said.ends_with("; see '" + who + " --help'\n")) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
        EXPECT_NE(said.find(c.names), std::string::npos) << said;
        EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
        EXPECT_EQ(run.stdout_bytes, "");
        EXPECT_TRUE(fs::is_empty(sandbox.root())) << "a usage error touched the home";
    }
}

// Every exit status the man page documents, each from one invocation that earns it, and no
// status the man page does not list. Every line on stderr carries brox's prefix; the words are
// the transcripts'.
TEST(command_line, each_documented_exit_status_comes_from_its_invocation) {
    struct Case {
        std::vector<std::string> args;
        int status;
        int lines;               // on stderr
        std::string names = {};  // what stderr names
        bool pending = true;     // the home holds a pending upgrade; false: no sentinel at all
    };
    // hook-idle's input is empty here, so it names no session: the parser's position is said.
    const std::string no_session = "at byte 1";
    const Case cases[] = {
        {{}, 2, 1, "'brox --help'"},
        {{"frobnicate"}, 2, 1, "\"frobnicate\""},
        {{"--help"}, 0, 0},
        {{"--version"}, 0, 0},
        {{"hook-idle"}, 0, 1, no_session},
        {{"hook-idle", "stray"}, 0, 2, "(stray)"},
        {{"hook-idle", "--session"}, 0, 2, "(--session)"},
        {{"version-remind"}, 2, 1, "'brox version-remind --help'"},
        {{"version-remind", "not-a-version"}, 1, 1, "\"not-a-version\""},
        {{"version-remind", "1.10.9"}, 0, 1, "1.10.9 -> 1.10.10"},
        {{"version-status"}, 0, 0},
        {{"version-status", "--session", "a", "--session", "b"}, 2, 1, "--session"},
        {{"version-status", "--input", "/nonexistent/input.json"},
         1,
         1,
         "/nonexistent/input.json: No such file or directory"},
        {{"version-status", "--input", "/tmp"}, 1, 1, "--input /tmp"},
        // --block answers whether there is a block: the same with --json, which prints the
        // whole report either way.
        {{"version-status", "--block"}, 1, 1, "first install", false},
        {{"version-status", "--json", "--block"}, 1, 1, "first install", false},
        {{"version-status", "--block"}, 0, 0},
        {{"version-status", "--json", "--block"}, 0, 0},
    };
    std::set<int> tested;
    for (const Case& c : cases) {
        SCOPED_TRACE(command_shown(c.args));
        const Sandbox sandbox;
        if (c.pending) lay_pending_upgrade(sandbox.root());
        const Invocation invocation =
            with_arguments(hook_idle_command(sandbox.root(), kNewVersion), c.args);

        const CapturedOutput run = run_and_capture(invocation, "");
        EXPECT_EQ(run.status.code(), c.status) << debug_form(run.status) << run.stderr_bytes;
        EXPECT_NE(run.stderr_bytes.find(c.names), std::string::npos) << run.stderr_bytes;
        const std::string command_prefix = c.args.empty() ? "brox: " : "brox " + c.args[0] + ": ";
        std::istringstream lines(run.stderr_bytes);
        int count = 0;
        for (std::string line; std::getline(lines, line); ++count) {
            EXPECT_TRUE(line.starts_with("brox: ") || line.starts_with(command_prefix)) << line;
        }
        EXPECT_EQ(count, c.lines) << run.stderr_bytes;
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
        const char* names;  // the arguments, as the line quotes them
    };
    const Row rows[] = {
        {{"hook-idle", "extra"}, "(extra)"},
        {{"hook-idle", "--session", "test-session"}, "(--session test-session)"},
        {{"hook-idle", "--version"}, "(--version)"},
    };
    const std::optional<std::string> reference = read_file(BROX_REFERENCE_BLOCK);
    ASSERT_TRUE(reference) << "cannot read " << BROX_REFERENCE_BLOCK;
    for (const Row& row : rows) {
        SCOPED_TRACE(command_shown(row.args));
        const Sandbox sandbox;
        const fs::path& home = sandbox.root();
        lay_pending_upgrade(home);
        const Invocation stop = with_arguments(hook_idle_command(home, kNewVersion), row.args);

        const CapturedOutput run = run_hook_idle(stop, stop_input(kSessionId));

        EXPECT_EQ(run.status.code(), 0) << debug_form(run.status);
        EXPECT_EQ(run.stdout_bytes, "");
        EXPECT_TRUE(run.stderr_bytes.starts_with("brox hook-idle: ")) << run.stderr_bytes;
        EXPECT_EQ(run.stderr_bytes.find('\n'), run.stderr_bytes.size() - 1) << run.stderr_bytes;
        EXPECT_NE(run.stderr_bytes.find(row.names), std::string::npos) << run.stderr_bytes;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(sentinel_path(home))));
        EXPECT_EQ(read_sentinel(home), sentinel_text(kNewVersion));
        for (const auto& entry : fs::directory_iterator(home)) {
            const std::string name = entry.path().filename().string();
            EXPECT_FALSE(name.starts_with("last-seen-version.json.tmp")) << "left behind: " << name;
        }
        EXPECT_EQ(spool_version_change_count(home, kPerchId), 1);
        EXPECT_EQ(spool_latest_version_change_body(home, kPerchId),
                  with_notes_commands(*reference, locate_brox(), home))
            << "the block must be the one a Stop without arguments announces";
    }
}

TEST(command_line, help_and_unknown_commands_say_what_they_are) {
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
    EXPECT_TRUE(unknown.stderr_bytes.starts_with("brox: ")) << unknown.stderr_bytes;
    EXPECT_EQ(unknown.stderr_bytes.find('\n'), unknown.stderr_bytes.size() - 1);
    EXPECT_NE(unknown.stderr_bytes.find("\"foo\""), std::string::npos) << unknown.stderr_bytes;
    EXPECT_TRUE(fs::is_empty(sandbox.root())) << "neither run may touch the home";
}

}  // namespace
}  // namespace brox_test
