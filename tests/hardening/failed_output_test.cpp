// Every command's standard output against a full disk (/dev/full) and against a reader that went
// away (a pipe whose read end is closed, as `| head` leaves it once it has its lines): a write
// that fails is one line on stderr and exit status 1, never a success; a reader that went away
// ends brox quietly by SIGPIPE, as it ends the tools of coreutils; hook-idle exits 0 whatever.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "brox_invocation.h"
#include "fixtures.h"
#include "pending_upgrade.h"
#include "sandbox.h"

namespace brox_test {
namespace {

namespace fs = std::filesystem;

std::string shown(const std::vector<std::string>& args) {
    std::string text = "brox";
    for (const std::string& arg : args) text += " " + arg;
    return text;
}

struct Case {
    std::vector<std::string> args;
    // The line a full disk makes brox say, less "brox[ COMMAND]: could not write "; empty where
    // the command prints nothing on standard output.
    std::string what;
    std::string stdin_bytes = "";
};

const std::string kSession(kSessionId);

const Case kCases[] = {
    {{"--help"}, "brox: could not write the help"},
    {{"-h"}, "brox: could not write the help"},
    {{"--version"}, "brox: could not write the version"},
    {{"version-status", "--help"}, "brox version-status: could not write the help"},
    {{"version-notes", "--help"}, "brox version-notes: could not write the help"},
    {{"version-remind", "--help"}, "brox version-remind: could not write the help"},
    {{"version-status"}, "brox version-status: could not write the report"},
    {{"version-status", "--session", kSession}, "brox version-status: could not write the report"},
    {{"version-status", "--session", kSession, "--json"},
     "brox version-status: could not write the report"},
    {{"version-status", "--session", kSession, "--block"},
     "brox version-status: could not write the block"},
    {{"version-status", "--session", kSession, "--block", "--json"},
     "brox version-status: could not write the report"},
    {{"version-notes", std::string(kOldVersion)}, "brox version-notes: could not write the notes"},
    {{"version-notes", "1.10.5", "--highlights"}, "brox version-notes: could not write the notes"},
    {{"version-notes", "1.10.5", "--json"}, "brox version-notes: could not write the notes"},
    {{"version-notes", "1.0.0", "2.0.0", "--changelog", "-"},
     "brox version-notes: could not write the notes",
     "## 2.0.0\n\n- New.\n\n## 1.0.0\n"},
    // Nothing on standard output: nothing to fail.
    {{"version-remind", std::string(kOldVersion)}, ""},
};

Invocation invocation_of(const fs::path& root, const Case& c, StdoutSink sink) {
    Invocation invocation = hook_idle_command(root, kNewVersion);
    invocation.args = c.args;
    invocation.stdout_sink = sink;
    return invocation;
}

TEST(failed_output, a_full_disk_is_one_line_on_stderr_and_exit_1) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(shown(c.args));
        const Sandbox sandbox;
        lay_pending_upgrade(sandbox.root());
        const CapturedOutput run =
            run_and_capture(invocation_of(sandbox.root(), c, StdoutSink::full_disk), c.stdin_bytes);
        if (c.what.empty()) {
            EXPECT_EQ(run.status.code(), 0) << debug_form(run.status);
            EXPECT_EQ(run.stderr_bytes.find("could not write"), std::string::npos)
                << run.stderr_bytes;
            continue;
        }
        EXPECT_EQ(run.status.code(), 1) << debug_form(run.status);
        EXPECT_EQ(run.stderr_bytes, c.what + " to standard output: No space left on device\n");
    }
}

TEST(failed_output, a_reader_that_went_away_ends_brox_quietly_by_sigpipe) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(shown(c.args));
        const Sandbox sandbox;
        lay_pending_upgrade(sandbox.root());
        const CapturedOutput run =
            run_and_capture(invocation_of(sandbox.root(), c, StdoutSink::no_reader), c.stdin_bytes);
        if (c.what.empty()) {
            EXPECT_EQ(run.status.code(), 0) << debug_form(run.status);
            continue;
        }
        EXPECT_EQ(run.status.signal(), SIGPIPE) << debug_form(run.status);
        EXPECT_EQ(run.stderr_bytes, "");
    }
}

// The Stop hook exits 0 whatever happens, and prints nothing on standard output, so a full disk
// or a gone reader there changes nothing; its --help, which does print, says what it could not
// write and exits 0 all the same.
TEST(failed_output, hook_idle_exits_0_whatever_standard_output_is) {
    for (const StdoutSink sink : {StdoutSink::full_disk, StdoutSink::no_reader}) {
        const Sandbox sandbox;
        lay_pending_upgrade(sandbox.root());
        const CapturedOutput stop = run_and_capture(
            invocation_of(sandbox.root(), {{"hook-idle"}, ""}, sink), stop_input(kSessionId));
        EXPECT_EQ(stop.status.code(), 0) << debug_form(stop.status);
        EXPECT_EQ(stop.stderr_bytes, "");
        EXPECT_EQ(read_sentinel(sandbox.root()), sentinel_text(kNewVersion));

        const CapturedOutput help =
            run_and_capture(invocation_of(sandbox.root(), {{"hook-idle", "--help"}, ""}, sink), "");
        EXPECT_EQ(help.status.code(), 0) << debug_form(help.status);
        EXPECT_EQ(help.stderr_bytes,
                  sink == StdoutSink::full_disk
                      ? "brox hook-idle: could not write the help to standard output: No space "
                        "left on device\n"
                      : "");
    }
}

}  // namespace
}  // namespace brox_test
