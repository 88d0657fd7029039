// The built brox as a user meets it: the ZUB_NO_VERSION_NOTICE opt-out, and version-status,
// which explains a pending notice without touching the home.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "brox_invocation.h"
#include "env_lock.h"
#include "fixtures.h"
#include "pending_upgrade.h"
#include "sandbox.h"
#include "spool_probes.h"

namespace brox_test {
namespace {

namespace fs = std::filesystem;

// Every entry under `root` with its kind and, for files, size and modification time.
std::string tree_snapshot(const fs::path& root) {
    std::string out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::file_status status = fs::symlink_status(entry.path());
        out += entry.path().string() + " " + std::to_string(static_cast<int>(status.type()));
        if (status.type() == fs::file_type::regular) {
            // Appended piece by piece: g++ 12 at -O3 reports a false -Wrestrict for
            // `" " + std::to_string(...)`.
            out += ' ';
            out += std::to_string(fs::file_size(entry.path()));
            out += ' ';
            out += std::to_string(fs::last_write_time(entry.path()).time_since_epoch().count());
        }
        out += "\n";
    }
    return out;
}

Invocation status_command(const fs::path& home, std::vector<std::string> args) {
    Invocation invocation = hook_idle_command(home, kNewVersion);
    invocation.args = {"version-status"};
    invocation.args.insert(invocation.args.end(), args.begin(), args.end());
    return invocation;
}

TEST(OptOut, NothingIsWrittenForTheNoticeUntilTheVariableGoes) {
    std::lock_guard<std::mutex> lock(env_lock());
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
    EXPECT_EQ(tree_snapshot(home), before) << "the sentinel, its lock or the spool was touched";

    // Set but empty counts as unset, like every variable brox reads but BROX_ECHO_COMMUNE.
    Invocation empty = hook_idle_command(home, kNewVersion);
    empty.set_env("ZUB_NO_VERSION_NOTICE", "");
    const CapturedOutput delivered = run_hook_idle(empty, stop_input(kSessionId));
    EXPECT_EQ(delivered.status.code(), 0) << debug_form(delivered.status);
    EXPECT_EQ(spool_version_change_count(home, kPerchId), 1);
    EXPECT_EQ(read_sentinel(home), sentinel_text(kNewVersion));
}

TEST(VersionStatus, ExplainsThePendingNoticeAndShowsItsBlockWithoutTouchingTheHome) {
    std::lock_guard<std::mutex> lock(env_lock());
    const Sandbox sandbox;
    const fs::path& home = sandbox.root();
    lay_pending_upgrade(home);
    const std::string before = tree_snapshot(home);

    const CapturedOutput text =
        run_and_capture(status_command(home, {"--session", std::string(kSessionId)}), "");
    const CapturedOutput json =
        run_and_capture(status_command(home, {"--session", std::string(kSessionId), "--json"}), "");
    const CapturedOutput block = run_and_capture(status_command(home, {"--block"}), "");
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

    const CapturedOutput after =
        run_and_capture(status_command(home, {"--session", std::string(kSessionId)}), "");
    EXPECT_TRUE(after.stdout_bytes.starts_with("up to date (1.10.10)\n")) << after.stdout_bytes;
}

TEST(VersionStatus, UsageErrorsExitTheWayTheParserDoes) {
    std::lock_guard<std::mutex> lock(env_lock());
    const Sandbox sandbox;
    const CapturedOutput run = run_and_capture(status_command(sandbox.root(), {"--bogus"}), "");
    EXPECT_NE(run.status.code(), 0) << debug_form(run.status);
    EXPECT_NE(run.stderr_bytes.find("--bogus"), std::string::npos) << run.stderr_bytes;
    EXPECT_TRUE(fs::is_empty(sandbox.root()));
}

}  // namespace
}  // namespace brox_test
