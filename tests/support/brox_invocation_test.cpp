/*
 * Tests how brox is found, described, given its environment and run. Most cases point BROX_BIN at
 * fake_child, a helper program that can echo its stdin, print named variables or exit with a given
 * code, so the builders are judged by what a real child receives. The locating and describing
 * tests also use the built brox and paths that hold no executable. Variables are changed through
 * scoped objects, which must stay alive until the child has been started.
 */
#include "brox_invocation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixtures.h"
#include "sandbox.h"
#include "scene.h"
#include "test_helpers.h"

namespace brox_test {
namespace {

TEST(locate_brox, defaults_to_the_built_brox) {
    // Unset for this scope, so the default is tested even when the whole suite runs against
    // another binary.
    const ScopedEnvVar bin("BROX_BIN", std::nullopt);
    const std::filesystem::path brox = locate_brox();
    EXPECT_EQ(brox.filename(), "brox");
    EXPECT_TRUE(std::filesystem::is_regular_file(brox));
}

TEST(locate_brox, brox_bin_points_at_another_binary) {
    const ScopedEnvVar bin("BROX_BIN", kFakeChild.string());
    EXPECT_EQ(locate_brox(), kFakeChild);
}

TEST(locate_brox, no_executable_file_is_an_error) {
    const Sandbox sandbox;
    const std::filesystem::path plain = sandbox.root() / "plain";
    // This file exists but cannot be executed, so it gets past the file type test and is turned
    // down by access().
    write_file(plain, "#!/bin/sh\n");
    const std::filesystem::path dir = sandbox.root() / "dir";
    std::filesystem::create_directory(dir);
    // The last path is the empty string: a BROX_BIN that is set but empty must give the error with
    // nothing after "at ", not fall back to the built brox.
    for (const std::string& path :
         {(sandbox.root() / "missing").string(), plain.string(), dir.string(), std::string()}) {
        const ScopedEnvVar bin("BROX_BIN", path);
        try {
            locate_brox();
            // Reported without leaving the loop, so the remaining paths are still tried.
            ADD_FAILURE() << "located " << path;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "no executable at " + path);
        }
        // Inside a builder the same lookup error must arrive as a check failure with the longer
        // message.
        EXPECT_EQ(failure_of([&] { hook_idle_command(sandbox.root(), "1.10.10"); }),
                  "brox binary must be built: no executable at " + path);
        EXPECT_EQ(failure_of([&] { version_remind_command(sandbox.root(), {}); }),
                  "brox binary must be built: no executable at " + path);
    }
}

TEST(describe_brox_under_test, names_the_path_and_the_version_or_why_not) {
    const Sandbox sandbox;
    const std::filesystem::path missing = sandbox.root() / "missing";
    // The lambda limits the unset BROX_BIN to this one lookup; each row below sets its own value.
    const std::string built = [] {
        const ScopedEnvVar bin("BROX_BIN", std::nullopt);
        return locate_brox().string();
    }();
    // A brox_bin of nullopt selects the built brox. The expected text is a prefix because the
    // version that follows it changes with the build.
    struct Row {
        std::optional<std::string> brox_bin;
        std::string expected_prefix;
    };
    const Row rows[] = {
        {std::nullopt, "brox under test: " + built + " (brox "},
        // fake_child takes --version for a usage error and exits 2.
        {kFakeChild.string(), "brox under test: " + kFakeChild.string() +
                                  ": --version ended with ExitStatus(ExitStatus(2))"},
        {missing.string(), "brox under test: none: no executable at " + missing.string()},
    };
    for (const Row& row : rows) {
        // Declared before the variable's guard, so the lock is released only after the variable
        // has been restored: locals are destroyed in reverse order.
        const std::lock_guard lock(env_lock());
        const ScopedEnvVar bin("BROX_BIN", row.brox_bin);
        const std::string line = describe_brox_under_test();
        // A line shorter than the prefix is compared whole and fails as unequal.
        EXPECT_EQ(line.substr(0, row.expected_prefix.size()), row.expected_prefix) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
}

// The child prints the variables in this order, so the expected texts below must list them in the
// same order.
constexpr const char* kChildVariables[] = {
    "ZUB_HOME",          "ZERIRA_PLUGIN_ROOT",       "HOME",
    "USERPROFILE",       "ZUB_OVERRIDE_PKG_VERSION", "ZUB_TRAMPOLINE_GUARD",
    "BROX_ECHO_COMMUNE", "BROX_SESSION_ID",          "BROX_HANDOFF_CHILD",
    "BROX_SKIP_RESUME",  "ZUB_NO_VERSION_NOTICE",
};

// What the child sees of the variables the builders touch.
std::string child_sees(Invocation invocation) {
    // The invocation is a copy, so the caller's arguments stay as they were while the program and
    // the environment edits are used unchanged. The program must be fake_child, whose "env" prints
    // "NAME=value" or "NAME unset" for each name.
    invocation.args = {"env"};
    for (const char* name : kChildVariables) invocation.args.emplace_back(name);
    return run_and_capture(invocation, std::nullopt).stdout_bytes;
}

TEST(brox_commands, hook_idle_child_sees_the_sandbox_and_no_brox_variables) {
    const ScopedEnvVar bin("BROX_BIN", kFakeChild.string());
    // The five variables the builder removes are set here first; otherwise "unset" in the child's
    // output would also come true without any removal.
    const ScopedEnvVar echo("BROX_ECHO_COMMUNE", "1");
    const ScopedEnvVar session("BROX_SESSION_ID", "suite-session");
    const ScopedEnvVar handoff("BROX_HANDOFF_CHILD", "1");
    const ScopedEnvVar resume("BROX_SKIP_RESUME", "1");
    const ScopedEnvVar opt_out("ZUB_NO_VERSION_NOTICE", "1");
    // Differs from the version given to the builder, so 1.10.10 in the child's output shows that
    // the builder's edit wins over the scene.
    const Scene scene("9.9.9");
    const std::string root = scene.root().string();

    Invocation invocation = hook_idle_command(scene.root(), "1.10.10");
    EXPECT_EQ(invocation.program, kFakeChild);
    EXPECT_EQ(invocation.args, std::vector<std::string>{"hook-idle"});
    EXPECT_EQ(child_sees(invocation), "ZUB_HOME=" + root + "\nZERIRA_PLUGIN_ROOT=" + root +
                                          "\nHOME=" + root + "\nUSERPROFILE=" + root +
                                          "\nZUB_OVERRIDE_PKG_VERSION=1.10.10\n"
                                          "ZUB_TRAMPOLINE_GUARD=1\n"
                                          "BROX_ECHO_COMMUNE unset\nBROX_SESSION_ID unset\n"
                                          "BROX_HANDOFF_CHILD unset\nBROX_SKIP_RESUME unset\n"
                                          "ZUB_NO_VERSION_NOTICE unset\n");

    // The echo-commune guard case adds its own edit after the builder's.
    invocation.set_env("BROX_ECHO_COMMUNE", "1");
    // Edits apply in order, so this later set undoes the builder's removal. The newlines around
    // the text make it match a whole line.
    EXPECT_NE(child_sees(invocation).find("\nBROX_ECHO_COMMUNE=1\n"), std::string::npos);
}

TEST(brox_commands, version_remind_takes_plugin_root_and_version_from_the_scene) {
    const ScopedEnvVar bin("BROX_BIN", kFakeChild.string());
    // This builder removes nothing, so the suite's session id is expected to reach the child,
    // unlike with hook_idle_command.
    const ScopedEnvVar session("BROX_SESSION_ID", "suite-session");
    // The builder is given no version; the 1.10.10 and the plugin root the child prints below come
    // from this scene.
    const Scene scene("1.10.10");
    const std::string root = scene.root().string();

    EXPECT_EQ(version_remind_command(scene.root(), {}).args,
              std::vector<std::string>{"version-remind"});
    const Invocation invocation = version_remind_command(scene.root(), {"1.10.9"});
    EXPECT_EQ(invocation.args, (std::vector<std::string>{"version-remind", "1.10.9"}));
    EXPECT_EQ(child_sees(invocation), "ZUB_HOME=" + root + "\nZERIRA_PLUGIN_ROOT=" + root +
                                          "\nHOME=" + root + "\nUSERPROFILE=" + root +
                                          "\nZUB_OVERRIDE_PKG_VERSION=1.10.10\n"
                                          "ZUB_TRAMPOLINE_GUARD=1\n"
                                          "BROX_ECHO_COMMUNE unset\n"
                                          "BROX_SESSION_ID=suite-session\n"
                                          "BROX_HANDOFF_CHILD unset\nBROX_SKIP_RESUME unset\n"
                                          "ZUB_NO_VERSION_NOTICE unset\n");
}

TEST(brox_commands, version_status_runs_in_the_environment_of_the_stop) {
    const ScopedEnvVar bin("BROX_BIN", kFakeChild.string());
    const ScopedEnvVar echo("BROX_ECHO_COMMUNE", "1");
    const Scene scene("9.9.9");

    const Invocation invocation = version_status_command(scene.root(), "1.10.8", {"--json"});
    EXPECT_EQ(invocation.args, (std::vector<std::string>{"version-status", "--json"}));
    // Comparing with the other builder's child, not with a fixed text, makes a difference in any
    // listed variable fail here.
    EXPECT_EQ(child_sees(invocation), child_sees(hook_idle_command(scene.root(), "1.10.8")));
}

TEST(brox_commands, runs_that_cannot_start_fail_with_the_subcommands_name) {
    Invocation invocation;
    // Set by hand because the builders would already fail in locate_brox; this way the error comes
    // from the start of the child.
    invocation.program = "/nonexistent/brox";
    EXPECT_EQ(
        failure_of([&] { run_hook_idle(invocation, "{}"); }),
        "brox hook-idle subprocess: posix_spawn /nonexistent/brox: No such file or directory");
    EXPECT_EQ(failure_of([&] { run_version_remind(invocation); }),
              "brox version-remind subprocess: posix_spawn /nonexistent/brox: No such file or "
              "directory");
}

TEST(brox_commands, runs_capture_the_childs_result) {
    const CapturedOutput hook =
        run_hook_idle(Invocation{kFakeChild, {"echo"}, {}}, "{\"session_id\":\"test-session\"}");
    EXPECT_EQ(hook.stdout_bytes, "{\"session_id\":\"test-session\"}");
    const CapturedOutput remind = run_version_remind(Invocation{kFakeChild, {"exit", "1"}, {}});
    // The run helpers throw when a run cannot be made, so a case has to check the exit code
    // itself.
    EXPECT_EQ(remind.status.code(), 1) << "a non-zero exit is a result, not a failure";
}

}  // namespace
}  // namespace brox_test
