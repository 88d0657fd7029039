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

namespace brox_test {
namespace {

namespace fs = std::filesystem;

TEST(opt_out, nothing_is_written_for_the_notice_until_the_variable_goes) {
    const Sandbox sandbox;
    const fs::path& home = sandbox.root();
    lay_pending_upgrade(home);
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
    EXPECT_EQ(read_sentinel(home), sentinel_text(kNewVersion));
}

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
    EXPECT_EQ(tree_snapshot(home), before) << "version-status changed the home";

    for (const CapturedOutput* run : {&text, &json, &block}) {
        EXPECT_EQ(run->status.code(), 0) << debug_form(run->status);
        EXPECT_EQ(run->stderr_bytes, "");
    }
    EXPECT_TRUE(text.stdout_bytes.starts_with(
        "pending: 1.10.9 -> 1.10.10 (1 release); the next Stop of session test-session "
        "announces it into perch test-brox\n"))
        << text.stdout_bytes;
    const auto report = nlohmann::json::parse(json.stdout_bytes);
    EXPECT_EQ(report["verdict"], "pending");
    EXPECT_EQ(report["perch"], "test-brox");
    EXPECT_EQ(report["transition"]["step_count"], 1);

    run_hook_idle(hook_idle_command(home, kNewVersion), stop_input(kSessionId));
    EXPECT_EQ(block.stdout_bytes,
              spool_latest_version_change_body(home, kPerchId).value_or("(none)") + "\n");

    const CapturedOutput after = run_and_capture(
        version_status_command(home, kNewVersion, {"--session", std::string(kSessionId)}), "");
    EXPECT_TRUE(after.stdout_bytes.starts_with("up to date (1.10.10)\n")) << after.stdout_bytes;
}

// With the host's own input, version-status shows what that Stop does: stop_hook_active and
// input that is no JSON object both announce nothing, as the Stop fed the same bytes then
// shows. Without --input the report says so in one line.
TEST(version_status, takes_the_hooks_input_and_agrees_with_the_stop_fed_the_same) {
    struct Case {
        const char* name;
        std::string input;
        const char* verdict;
        const char* line;  // in the text report
    };
    const Case cases[] = {
        {"the session's input", stop_input(kSessionId), "pending",
         "input: standard input: session test-session, stop_hook_active false\n"},
        {"stop_hook_active true", R"({"session_id":"test-session","stop_hook_active":true})",
         "guarded", "guarded: the input from standard input has stop_hook_active true"},
        {"a trailing comma", R"({"session_id":"test-session",})", "waiting",
         "input: standard input: not JSON: at byte 30, "},
        {"an empty input", "", "waiting", "input: standard input: not JSON: at byte 1, "},
        {"no session_id", R"({"stop_hook_active":false})", "waiting",
         "\ninput: standard input: session none, stop_hook_active false\nsession: none given "
         "(--session ID or --input FILE)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Sandbox sandbox;
        const fs::path& home = sandbox.root();
        lay_pending_upgrade(home);
        const std::string before = tree_snapshot(home);

        const CapturedOutput text =
            run_and_capture(version_status_command(home, kNewVersion, {"--input", "-"}), c.input);
        const CapturedOutput json = run_and_capture(
            version_status_command(home, kNewVersion, {"--input", "-", "--json"}), c.input);
        EXPECT_EQ(tree_snapshot(home), before) << "version-status changed the home";
        EXPECT_EQ(text.status.code(), 0) << text.stderr_bytes;
        EXPECT_NE(text.stdout_bytes.find(c.line), std::string::npos) << text.stdout_bytes;
        EXPECT_EQ(nlohmann::json::parse(json.stdout_bytes)["verdict"], c.verdict);

        run_hook_idle(hook_idle_command(home, kNewVersion), c.input);
        EXPECT_EQ(spool_version_change_count(home, kPerchId),
                  std::string_view(c.verdict) == "pending" ? 1 : 0);
    }

    const Sandbox sandbox;
    lay_pending_upgrade(sandbox.root());
    const CapturedOutput without = run_and_capture(
        version_status_command(sandbox.root(), kNewVersion, {"--session", std::string(kSessionId)}),
        "");
    EXPECT_NE(without.stdout_bytes.find(
                  "input: none given (--input FILE); a Stop whose input has stop_hook_active "
                  "true, or is not one JSON object, announces nothing\n"),
              std::string::npos)
        << without.stdout_bytes;
}

// Under the opt-out or a guard, version-status also says what the Stop would do without it,
// delivery check included; and the Stop without it then does just that.
TEST(version_status, says_what_the_stop_would_do_without_the_opt_out_or_guard) {
    struct Case {
        const char* name;
        const char* variable;  // set to "1" for version-status
        void (*setup)(const fs::path& home);
        const char* first;    // the start of the first line
        const char* without;  // the whole second line, less "without it: "; "<home>": the home
        int rows;             // delivered by the Stop without the variable
    };
    auto keep = [](const fs::path&) {};
    constexpr const char* kPending =
        "pending: 1.10.9 -> 1.10.10 (1 release); the next Stop of session test-session "
        "announces it into perch test-brox";
    const Case cases[] = {
        {"the opt-out", "ZUB_NO_VERSION_NOTICE", keep, "off: ZUB_NO_VERSION_NOTICE is set",
         kPending, 1},
        {"the echo commune's guard", "BROX_ECHO_COMMUNE", keep, "guarded: BROX_ECHO_COMMUNE is set",
         kPending, 1},
        {"the opt-out and a symlink in the lock file's place", "ZUB_NO_VERSION_NOTICE",
         [](const fs::path& home) {
             write_file(home / "elsewhere", "");
             fs::create_symlink(home / "elsewhere", home / "last-seen-version.json.lock");
         },
         "off: ZUB_NO_VERSION_NOTICE is set",
         "pending, but the next Stop cannot deliver it: 1.10.9 -> 1.10.10 (1 release) into perch "
         "test-brox of session test-session: the lock file <home>/last-seen-version.json.lock "
         "is a symlink, which brox does not follow: move it aside",
         0},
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
        const CapturedOutput text = run_and_capture(status, "");
        EXPECT_EQ(text.status.code(), 0) << text.stderr_bytes;
        const std::string& out = text.stdout_bytes;
        EXPECT_TRUE(out.starts_with(c.first)) << out;
        std::string without = c.without;
        if (const std::size_t at = without.find("<home>"); at != std::string::npos) {
            without.replace(at, 6, home.string());
        }
        const std::size_t second = out.find('\n') + 1;
        EXPECT_EQ(out.substr(second, out.find('\n', second) - second), "without it: " + without)
            << out;

        run_hook_idle(hook_idle_command(home, kNewVersion), stop_input(kSessionId));
        EXPECT_EQ(spool_version_change_count(home, kPerchId), c.rows);
    }
}

}  // namespace
}  // namespace brox_test
