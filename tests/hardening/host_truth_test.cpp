// What version-status says after the host's Stops, run in a shell whose environment is not the
// host's: it must match what the host's next Stop does. Each row lays a home, runs the host's
// Stops with the host's settings, then version-status (or --block) with the shell's, and compares
// whole lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "brox_invocation.h"
#include "fixtures.h"
#include "pending_upgrade.h"
#include "sandbox.h"
#include "spool_probes.h"

namespace brox_test {
namespace {

namespace fs = std::filesystem;

// A null value and "" are different settings here: null takes the variable out of the environment,
// while "" leaves it exported but empty.
struct Variable {
    const char* name;
    const char* value;  // nullptr: unset
};

// One Stop of the host: its session, and the settings it had beyond those of the home's.
struct HostStop {
    const char* session;
    // Applied on top of what hook_idle_command sets, so a variable named here wins over the home's
    // own value.
    std::vector<Variable> settings;
    // By default the version that version-status is run with as well; a row sets another one to
    // have the installed version move on after the host's Stop.
    const char* version = "1.10.10";  // the installed version it saw
};

// Each field has a default, so a row names just what it needs. Designated initializers must follow
// the order of declaration, so moving a field here means reordering the rows that use it.
struct Row {
    const char* name = "";
    // Null does not mean that there is no sentinel: the test then writes a malformed one, whose
    // version is "v1.10.5".
    const char* sentinel = nullptr;  // the sentinel's version before the host's Stops
    std::vector<HostStop> host = {};
    // "<home>" is expanded only where an argument starts with it.
    std::vector<std::string> args = {};  // version-status's, after the command
    // Reaches version-status alone, never the host's Stops; this is how a row makes the shell
    // differ from the host. "<home>" may stand anywhere in a value, once.
    std::vector<Variable> shell = {};
    const char* input = nullptr;  // written to <home>/input.json
    int status = 0;
    // Lines of standard output that must be there, whole, with "<home>" for the home, "<time>"
    // for a time, "<version>" for brox's own and "N seconds ago" for any age in seconds; lines
    // that must start so; pieces
    // no line may hold; and standard error's lines.
    std::vector<std::string> stdout_has = {};
    std::vector<std::string> stdout_starts = {};
    // Searched for in the raw output, so the placeholders of stdout_has do not work here.
    std::vector<std::string> stdout_lacks = {};
    // The complete list, in order: a row that leaves it empty demands that standard error be
    // empty.
    std::vector<std::string> stderr_lines = {};
};

// Works in list order, so the last entry for a name wins.
void apply(Invocation& invocation, const std::vector<Variable>& variables) {
    for (const Variable& variable : variables) {
        if (variable.value == nullptr) {
            invocation.remove_env(variable.name);
        } else {
            invocation.set_env(variable.name, variable.value);
        }
    }
}

// Replaces what differs from run to run, so that whole lines can be compared. Text without any
// line gives an empty vector, which is what an empty stderr_lines is compared with.
std::vector<std::string> lines_of(const std::string& text, const fs::path& home) {
    // The optional "s" lets "1 second ago" and "12 seconds ago" both become "N seconds ago", so a
    // slow run does not change the line.
    std::string ages = std::regex_replace(text, std::regex("[0-9]+ seconds? ago"), "N seconds ago");
    ages = std::regex_replace(ages, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z"), "<time>");
    // The comma is part of the pattern, so only a version followed by one is replaced, as in "brox
    // 1.2.3, session"; versions such as "1.10.9 -> 1.10.10" stay and are compared exactly.
    ages =
        std::regex_replace(ages, std::regex("brox [0-9]+\\.[0-9]+\\.[0-9]+,"), "brox <version>,");
    std::vector<std::string> lines;
    std::istringstream in(ages);
    for (std::string line; std::getline(in, line);) {
        // Replaces each occurrence in the line. It ends because "<home>" cannot contain the
        // absolute path it stands for; an empty home would match forever.
        for (std::size_t at; (at = line.find(home.string())) != std::string::npos;) {
            line.replace(at, home.string().size(), "<home>");
        }
        lines.push_back(line);
    }
    return lines;
}

// The expected lines lean on what lay_pending_upgrade lays: perch test-brox, held by test-session.
// A Stop of other-session therefore finds no perch and keeps the notice pending, which leaves a
// record of the host's settings without using the notice up. Release counts run from the sentinel
// to the installed version, the old one left out: 1.10.5 to 1.10.10 is 5, and --block gives the
// same number as step_count.
const Row kRows[] = {
    {.name = "an opt-out in the hook command is recorded, so version-status promises nothing",
     .sentinel = "1.10.9",
     .host = {{"other-session", {}},
              {"test-session", {{"ZUB_NO_VERSION_NOTICE", "1"}}},
              {"test-session", {{"ZUB_NO_VERSION_NOTICE", "1"}}}},
     .args = {"--session", "test-session"},
     .stdout_has = {"off: ZUB_NO_VERSION_NOTICE is set (to \"1\"); a Stop writes nothing for "
                    "the notice",
                    "that is the host's next Stop, judged with its settings (its last "
                    "Stop had other ZUB_NO_VERSION_NOTICE); a Stop in this environment: pending: "
                    "1.10.9 -> 1.10.10 (1 release); the next Stop of session test-session "
                    "announces it into perch test-brox",
                    "  ZUB_NO_VERSION_NOTICE: the host's Stop had \"1\", here unset"}},
    {.name = "BROX_ECHO_COMMUNE set host-wide shows",
     .sentinel = "1.10.9",
     .host = {{"test-session", {{"BROX_ECHO_COMMUNE", "1"}}}},
     .args = {"--session", "test-session"},
     .stdout_has = {"guarded: BROX_ECHO_COMMUNE is set (to \"1\"); a Stop in the host's "
                    "environment neither announces nor writes anything",
                    "that is the host's next Stop, judged with its settings (its last Stop of "
                    "session test-session, N "
                    "seconds ago, was stopped by BROX_ECHO_COMMUNE); a Stop in this environment: "
                    "pending: 1.10.9 -> 1.10.10 (1 release); the next Stop of session "
                    "test-session announces it into perch test-brox",
                    "last guarded Stop: <time> (N seconds ago), brox <version>, session "
                    "test-session: BROX_ECHO_COMMUNE was set (to \"1\"), so it looked at nothing"}},
    {.name = "the installed version moving on is no difference of setup",
     .sentinel = "1.10.5",
     .host = {{"other-session", {}, "1.10.9"}},
     .args = {"--session", "test-session"},
     .stdout_has = {"pending: 1.10.5 -> 1.10.10 (5 releases); the next Stop of session "
                    "test-session announces it into perch test-brox",
                    "last Stop: <time> (N seconds ago), brox <version>, installed 1.10.9, session "
                    "other-session: waiting: kept the notice 1.10.5 -> 1.10.9 pending: no ready "
                    "perch with a running pid names the session",
                    "  settings: as here"},
     .stdout_lacks = {"that is the host's next Stop"}},
    {.name = "--block gives the block of the host's next Stop",
     .sentinel = "1.10.5",
     .host = {{"other-session", {}}},
     .args = {"--session", "test-session", "--block"},
     .shell = {{"ZERIRA_PLUGIN_ROOT", nullptr}},
     .stdout_has = {"<step_count>5</step_count>", "<old_date>2026-05-11</old_date>"},
     .stderr_lines = {"brox version-status: the block of the host's next Stop, judged with its "
                      "settings (its last Stop had other ZERIRA_PLUGIN_ROOT), not with this "
                      "environment's"}},
    {.name = "--block refuses where the host's next Stop is guarded",
     .sentinel = "1.10.9",
     .host = {{"test-session", {{"BROX_ECHO_COMMUNE", "1"}}}},
     .args = {"--session", "test-session", "--block"},
     .status = 1,
     .stdout_lacks = {"<zub-version-changelog>"},
     .stderr_lines = {"brox version-status: the block of the host's next Stop, judged with its "
                      "settings (its last Stop of session test-session, N seconds ago, was "
                      "stopped by BROX_ECHO_COMMUNE), not with this environment's",
                      "brox version-status: the host's next Stop of the session writes no block: "
                      "guarded: BROX_ECHO_COMMUNE is set (to \"1\"); a Stop in the host's "
                      "environment neither announces nor writes anything"}},
    {.name = "a malformed sentinel is named, with the fix that brings the notice back",
     .args = {"--session", "test-session"},
     .stdout_has = {"malformed sentinel, treated as a first install: "
                    "<home>/last-seen-version.json: its \"version\" \"v1.10.5\" is not a "
                    "semantic version; it held \"{\\\"version\\\":\\\"v1.10.5\\\"}\"; the next "
                    "Stop replaces it with 1.10.10 without a notice; to hear of the change from "
                    "1.10.5 instead, run brox version-remind 1.10.5 first"}},
    {.name = "an --input that is no JSON object is what the first line says",
     .sentinel = "1.10.9",
     .args = {"--input", "<home>/input.json"},
     .input = "not json",
     .stdout_has = {"waiting: the hook input from <home>/input.json is not one JSON object (not "
                    "JSON: at byte 2, syntax error while parsing value - invalid literal; last "
                    "read: 'no'), so a Stop with it has no session; the notice 1.10.9 -> 1.10.10 "
                    "(1 release) stays pending; the ready perches with a running pid hold "
                    "session test-session"}},
    {.name = "a missing broxery directory is said",
     .sentinel = "1.10.9",
     .args = {"--session", "test-session"},
     .shell = {{"ZUB_HOME", "<home>/elsewhere"}},
     .stdout_has = {"perches: 0 in <home>/elsewhere/broxery, which does not exist; 0 name the "
                    "session or could not be read"}},
};

class host_truth : public testing::TestWithParam<Row> {};

// The order matters: home and sentinel first, then the host's Stops, which leave in the home what
// version-status later reads, and last version-status with the shell's settings. Each row gets a
// sandbox of its own, so no record passes from one row to another.
TEST_P(host_truth, version_status_says_what_the_hosts_next_stop_does) {
    const Row& row = GetParam();
    const Sandbox sandbox;
    // Resolved, so that the path brox prints is the one lines_of looks for even when the temporary
    // directory is reached through a symbolic link.
    const fs::path home = fs::canonical(sandbox.root());
    lay_pending_upgrade(home);
    // Written after lay_pending_upgrade, so that the row's version is the one the first Stop
    // finds.
    if (row.sentinel != nullptr) {
        write_sentinel(home, row.sentinel);
    } else {
        write_sentinel_text(home, R"({"version":"v1.10.5"})");
    }
    for (const HostStop& stop : row.host) {
        Invocation invocation = hook_idle_command(home, stop.version);
        apply(invocation, stop.settings);
        const CapturedOutput run = run_hook_idle(invocation, stop_input(stop.session));
        // Fatal, because without the host's Stop the comparisons below would judge a state the row
        // does not describe.
        ASSERT_EQ(run.status.code(), 0) << run.stderr_bytes;
    }
    if (row.input != nullptr) write_file(home / "input.json", row.input);
    // A copy, since the row is const and the real home is known only now.
    std::vector<std::string> args = row.args;
    for (std::string& arg : args) {
        // 6 is the length of "<home>": "<home>/input.json" becomes the sandbox path followed by
        // "/input.json".
        if (arg.starts_with("<home>")) arg.replace(0, 6, home.string());
    }
    Invocation status = version_status_command(home, kNewVersion, args);
    for (Variable variable : row.shell) {
        // apply() is not used here because the expanded value needs a string of its own. The ""
        // for null serves only the search; the test of variable.value below still tells unset from
        // empty.
        std::string value = variable.value != nullptr ? variable.value : "";
        if (const std::size_t at = value.find("<home>"); at != std::string::npos) {
            value.replace(at, 6, home.string());
        }
        if (variable.value == nullptr) {
            status.remove_env(variable.name);
        } else {
            status.set_env(variable.name, value);
        }
    }
    const CapturedOutput run = run_and_capture(status, "");
    EXPECT_EQ(run.status.code(), row.status) << run.stderr_bytes;
    const std::vector<std::string> out = lines_of(run.stdout_bytes, home);
    for (const std::string& line : row.stdout_has) {
        // Looks for an equal line anywhere in the output, so other lines may surround it and the
        // order is not checked.
        EXPECT_NE(std::find(out.begin(), out.end(), line), out.end())
            << "no line\n  " << line << "\nin\n"
            << run.stdout_bytes;
    }
    for (const std::string& start : row.stdout_starts) {
        EXPECT_TRUE(std::any_of(out.begin(), out.end(),
                                [&](const std::string& line) { return line.starts_with(start); }))
            << "no line starts\n  " << start << "\nin\n"
            << run.stdout_bytes;
    }
    for (const std::string& piece : row.stdout_lacks) {
        EXPECT_EQ(run.stdout_bytes.find(piece), std::string::npos) << run.stdout_bytes;
    }
    // Unlike standard output, this is compared as a whole, so one unexpected warning fails the
    // row.
    EXPECT_EQ(lines_of(run.stderr_bytes, home), row.stderr_lines);
}

INSTANTIATE_TEST_SUITE_P(rows, host_truth, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) {
                             // gtest takes only letters, digits and underscores in a test name, so
                             // "--block gives" becomes "__block_gives". Names must still differ
                             // after that: two rows that differ only in punctuation would collide.
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 // The cast is needed because isalnum is undefined for negative
                                 // values, which a plain char can hold.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace brox_test
