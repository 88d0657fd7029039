// The built brox as a user meets it: the ZUB_NO_VERSION_NOTICE opt-out, and version-status,
// which explains a pending notice without touching the home.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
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

// Both Stops share one home: the second can deliver the notice only if the opted-out one left it
// pending.
TEST(opt_out, nothing_is_written_for_the_notice_until_the_variable_goes) {
    const Sandbox sandbox;
    const fs::path& home = sandbox.root();
    lay_pending_upgrade(home);
    // Taken after the upgrade is laid, so that any later difference comes from the Stop.
    const std::string before = tree_snapshot(home);

    Invocation opted_out = hook_idle_command(home, kNewVersion);
    opted_out.set_env("ZUB_NO_VERSION_NOTICE", "1");
    const CapturedOutput quiet = run_hook_idle(opted_out, stop_input(kSessionId));
    EXPECT_EQ(quiet.status.code(), 0) << debug_form(quiet.status);
    EXPECT_EQ(quiet.stdout_bytes, "");
    EXPECT_EQ(quiet.stderr_bytes, "");
    // Only the record of the Stop, for version-status, joins the home.
    fs::remove(home / "last-stop.json");
    EXPECT_EQ(tree_snapshot(home), before) << "the sentinel, its lock or the spool was touched";

    // Set but empty counts as unset, like every variable brox reads but BROX_ECHO_COMMUNE.
    Invocation empty = hook_idle_command(home, kNewVersion);
    empty.set_env("ZUB_NO_VERSION_NOTICE", "");
    const CapturedOutput delivered = run_hook_idle(empty, stop_input(kSessionId));
    EXPECT_EQ(delivered.status.code(), 0) << debug_form(delivered.status);
    EXPECT_EQ(spool_version_change_count(home, kPerchId), 1);
    // Delivery also moves the sentinel from kOldVersion to kNewVersion, which is what keeps the
    // notice from being due again.
    EXPECT_EQ(read_sentinel(home), sentinel_text(kNewVersion));
}

// Takes three reports from one untouched home, then lets a real Stop deliver and compares its row
// with the block shown beforehand.
TEST(version_status, explains_the_pending_notice_and_shows_its_block_without_touching_the_home) {
    const Sandbox sandbox;
    const fs::path& home = sandbox.root();
    lay_pending_upgrade(home);
    const std::string before = tree_snapshot(home);

    const CapturedOutput text = run_and_capture(
        version_status_command(home, kNewVersion, {"--session", std::string(kSessionId)}), "");
    const CapturedOutput json = run_and_capture(
        version_status_command(home, kNewVersion, {"--session", std::string(kSessionId), "--json"}),
        "");
    const CapturedOutput block =
        run_and_capture(version_status_command(home, kNewVersion, {"--block"}), "");
    // One comparison after the three commands covers them all; it must come before the Stop below,
    // which does change the home.
    EXPECT_EQ(tree_snapshot(home), before) << "version-status changed the home";

    for (const CapturedOutput* run : {&text, &json, &block}) {
        EXPECT_EQ(run->status.code(), 0) << debug_form(run->status);
        EXPECT_EQ(run->stderr_bytes, "");
    }
    const auto report = nlohmann::json::parse(json.stdout_bytes);
    // The newline makes the summary the whole first line of the text, not just its beginning.
    EXPECT_TRUE(text.stdout_bytes.starts_with(report["summary"].get<std::string>() + "\n"))
        << text.stdout_bytes;
    EXPECT_TRUE(text.stdout_bytes.starts_with("pending: 1.10.9 -> 1.10.10")) << text.stdout_bytes;
    EXPECT_EQ(report["verdict"], "pending");
    EXPECT_EQ(report["perch"], "test-brox");
    // From 1.10.9 to 1.10.10 counts as one step.
    EXPECT_EQ(report["transition"]["step_count"], 1);

    // The block was captured while the notice was pending, so the Stop can run now and supply the
    // body to compare with.
    run_hook_idle(hook_idle_command(home, kNewVersion), stop_input(kSessionId));
    // If no row was delivered, "(none)" makes this fail with a readable difference; the newline is
    // the one the command prints after the block.
    EXPECT_EQ(block.stdout_bytes,
              spool_latest_version_change_body(home, kPerchId).value_or("(none)") + "\n");

    // The same command as the first, on the same home: delivery alone turns "pending" into "up to
    // date".
    const CapturedOutput after = run_and_capture(
        version_status_command(home, kNewVersion, {"--session", std::string(kSessionId)}), "");
    EXPECT_TRUE(after.stdout_bytes.starts_with("up to date (1.10.10)\n")) << after.stdout_bytes;
}

// With the host's own input, version-status shows what that Stop does: stop_hook_active and
// input that is no JSON object both announce nothing, as the Stop fed the same bytes then
// shows. Without --input the report says so in one line. The words are status_input.txt's.
TEST(version_status, takes_the_hooks_input_and_agrees_with_the_stop_fed_the_same) {
    struct Case {
        const char* name;
        std::string input;
        const char* verdict;
        const char* session;  // input.session; nullptr: none
        bool stop_hook_active;
        const char* problem;  // what input.problem names; nullptr: none
    };
    // Problem positions count from 1. In the input with the trailing comma the brace opens at byte
    // 1, the key fills 2 to 13, the colon is 14, the value 15 to 28 and the comma 29, so the
    // parser stumbles over the closing brace at byte 30. An empty input fails at byte 1. Input
    // that parses but names no session is no problem, yet it still leaves the verdict at
    // "waiting".
    const Case cases[] = {
        {"the session's input", stop_input(kSessionId), "pending", "test-session", false, nullptr},
        {"stop_hook_active true", R"({"session_id":"test-session","stop_hook_active":true})",
         "guarded", "test-session", true, nullptr},
        {"a trailing comma", R"({"session_id":"test-session",})", "waiting", nullptr, false,
         "at byte 30"},
        {"an empty input", "", "waiting", nullptr, false, "at byte 1"},
        {"no session_id", R"({"stop_hook_active":false})", "waiting", nullptr, false, nullptr},
    };
    // Each case gets a fresh home, since a Stop that delivers would leave nothing pending for the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Sandbox sandbox;
        const fs::path& home = sandbox.root();
        lay_pending_upgrade(home);
        const std::string before = tree_snapshot(home);

        // "-" stands for standard input, so both forms of the report are fed the very bytes the
        // Stop gets below.
        const CapturedOutput text =
            run_and_capture(version_status_command(home, kNewVersion, {"--input", "-"}), c.input);
        const CapturedOutput json = run_and_capture(
            version_status_command(home, kNewVersion, {"--input", "-", "--json"}), c.input);
        EXPECT_EQ(tree_snapshot(home), before) << "version-status changed the home";
        EXPECT_EQ(text.status.code(), 0) << text.stderr_bytes;
        // The leading newline asks for a line that begins with "input:", somewhere after the first
        // line.
        EXPECT_NE(text.stdout_bytes.find("\ninput: standard input: "), std::string::npos)
            << text.stdout_bytes;
        const auto report = nlohmann::json::parse(json.stdout_bytes);
        EXPECT_EQ(report["verdict"], c.verdict);
        const auto& input = report["input"];
        EXPECT_EQ(input["source"], "standard input") << input;
        // A case without a session expects JSON null; the null pointer itself must not reach the
        // JSON string constructor.
        EXPECT_EQ(input["session"], c.session == nullptr ? nlohmann::json() : c.session) << input;
        EXPECT_EQ(input["stop_hook_active"], c.stop_hook_active) << input;
        if (c.problem == nullptr) {
            EXPECT_TRUE(input["problem"].is_null()) << input;
        } else {
            // Looks for the position alone, so the wording around it may change.
            EXPECT_NE(input["problem"].get<std::string>().find(c.problem), std::string::npos)
                << input;
        }

        // Runs last, after the snapshot comparison, because a pending notice is delivered here and
        // changes the home.
        run_hook_idle(hook_idle_command(home, kNewVersion), c.input);
        // The string_view makes this compare text; two char pointers would be compared by address.
        // "pending" expects one row, "guarded" and "waiting" none.
        EXPECT_EQ(spool_version_change_count(home, kPerchId),
                  std::string_view(c.verdict) == "pending" ? 1 : 0);
    }

    // From here on no --input is given: the JSON has null for the input, while the text still has
    // an input line, which points to the option.
    const Sandbox sandbox;
    lay_pending_upgrade(sandbox.root());
    const std::vector<std::string> session = {"--session", std::string(kSessionId)};
    const CapturedOutput without =
        run_and_capture(version_status_command(sandbox.root(), kNewVersion, session), "");
    std::vector<std::string> as_json = session;
    as_json.push_back("--json");
    const CapturedOutput without_json =
        run_and_capture(version_status_command(sandbox.root(), kNewVersion, as_json), "");
    EXPECT_TRUE(nlohmann::json::parse(without_json.stdout_bytes)["input"].is_null());
    const std::size_t line = without.stdout_bytes.find("\ninput: ");
    // Stops the test if there is no such line, as the search below starts from its position.
    ASSERT_NE(line, std::string::npos) << without.stdout_bytes;
    // Starting at the input line keeps an earlier mention of the option from satisfying this.
    EXPECT_NE(without.stdout_bytes.find("--input FILE", line), std::string::npos)
        << without.stdout_bytes;
}

// Under the opt-out or a guard, version-status also says what the Stop would do without it,
// delivery check included; and the Stop without it then does just that. The words are
// off.txt's, guarded_by_echo_commune.txt's and delivery_lock_symlink.txt's.
TEST(version_status, says_what_the_stop_would_do_without_the_opt_out_or_guard) {
    struct Case {
        const char* name;
        const char* variable;  // set to "1" for version-status
        // A plain function pointer, so a setup lambda must capture nothing; it is handed the home
        // instead.
        void (*setup)(const fs::path& home);
        const char* verdict;
        // Written with "<home>" for the sandbox's path, which differs from run to run.
        const char* blocked_at;  // what the verdict beneath names in the way; nullptr: nothing
        int rows;                // delivered by the Stop without the variable
    };
    // Leaves the home as lay_pending_upgrade made it, for the cases where the variable is all that
    // holds the notice back.
    auto keep = [](const fs::path&) {};
    // In the last case the symlink outlives the variable: the Stop without the opt-out still finds
    // it in the lock file's place and delivers no row, hence 0.
    const Case cases[] = {
        {"the opt-out", "ZUB_NO_VERSION_NOTICE", keep, "off", nullptr, 1},
        {"the echo commune's guard", "BROX_ECHO_COMMUNE", keep, "guarded", nullptr, 1},
        {"the opt-out and a symlink in the lock file's place", "ZUB_NO_VERSION_NOTICE",
         [](const fs::path& home) {
             // The target exists, so the link is not a dangling one.
             write_file(home / "elsewhere", "");
             fs::create_symlink(home / "elsewhere", home / "last-seen-version.json.lock");
         },
         "off", "<home>/last-seen-version.json.lock", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Sandbox sandbox;
        const fs::path& home = sandbox.root();
        lay_pending_upgrade(home);
        c.setup(home);

        Invocation status =
            version_status_command(home, kNewVersion, {"--session", std::string(kSessionId)});
        status.set_env(c.variable, "1");
        // Copied after the variable is set, so that both forms of the report run under it.
        Invocation status_json = status;
        status_json.args.push_back("--json");
        const CapturedOutput text = run_and_capture(status, "");
        const CapturedOutput json = run_and_capture(status_json, "");
        EXPECT_EQ(text.status.code(), 0) << text.stderr_bytes;
        const auto report = nlohmann::json::parse(json.stdout_bytes);
        EXPECT_EQ(report["verdict"], c.verdict);
        // Holds for the blocked case too: the obstacle shows in the summary beneath, not in this
        // verdict.
        EXPECT_EQ(report["beneath"]["verdict"], "pending");
        const std::string beneath = report["beneath"]["summary"].get<std::string>();
        // The second line is the verdict beneath, as the JSON has it.
        const std::string& out = text.stdout_bytes;
        // For "off: a\nwithout it: b\n" the first newline is at 6, so the second line starts at 7
        // and, with the next newline at 20, is 13 characters long. With no newline at all npos + 1
        // wraps to 0, and the comparison below fails on the first line instead of throwing.
        const std::size_t second = out.find('\n') + 1;
        // The first line must name the variable that holds the notice back, as in "off:
        // ZUB_NO_VERSION_NOTICE".
        EXPECT_TRUE(out.starts_with(std::string(c.verdict) + ": " + c.variable)) << out;
        EXPECT_EQ(out.substr(second, out.find('\n', second) - second), "without it: " + beneath)
            << out;
        if (c.blocked_at == nullptr) {
            EXPECT_TRUE(report["delivery"]["problem"].is_null()) << report["delivery"];
        } else {
            // The sandbox's path is turned into its placeholder first, to match the form used in
            // the case.
            EXPECT_NE(with_placeholders(beneath, home).find(c.blocked_at), std::string::npos)
                << beneath;
        }

        // A newly built command, on which c.variable is not set: it shows whether the verdict
        // beneath was right.
        run_hook_idle(hook_idle_command(home, kNewVersion), stop_input(kSessionId));
        EXPECT_EQ(spool_version_change_count(home, kPerchId), c.rows);
    }
}

}  // namespace
}  // namespace brox_test
