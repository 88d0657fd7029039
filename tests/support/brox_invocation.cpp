/*
 * Finds the brox binary under test, builds the child invocations for its subcommands and runs
 * them. The command builders get their program through one helper that turns a lookup error into a
 * failed check, and then add arguments and environment edits; the run helpers do the same for
 * errors of the run itself. Describing brox and asking for its version bypass that conversion and
 * report by text or by plain exception. The binary is looked up anew on each call, so a change of
 * BROX_BIN takes effect at the next one.
 */
#include "brox_invocation.h"

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "checks.h"

namespace brox_test {

namespace {

// The built brox, known from the build; empty when the build has none.
std::filesystem::path built_brox() {
#ifdef BROX_BUILT_PATH
    return BROX_BUILT_PATH;
#else
    return {};
#endif
}

// fail() does not return, so the program is set whenever the lines after the catch are reached.
Invocation brox_command(std::vector<std::string> args) {
    Invocation invocation;
    try {
        invocation.program = locate_brox();
    } catch (const std::exception& e) {
        fail(std::string("brox binary must be built: ") + e.what());
    }
    invocation.args = std::move(args);
    return invocation;
}

// The subcommand's label leads the message, since the system error alone would not tell which run
// broke. A child that exits non-zero does not throw; its status comes back as a result.
CapturedOutput run_brox(const Invocation& invocation, std::optional<std::string_view> stdin_bytes,
                        std::string_view what) {
    try {
        return run_and_capture(invocation, stdin_bytes);
    } catch (const std::exception& e) {
        fail(std::string(what) + ": " + e.what());
    }
}

}  // namespace

std::filesystem::path locate_brox() {
    // BROX_BIN set but empty is still a choice of binary, not a fallback to
    // the built one: a run meant for another binary must not quietly test
    // this build's.
    const char* override_path = std::getenv("BROX_BIN");
    std::filesystem::path path = override_path != nullptr ? override_path : built_brox();
    std::error_code ignored;
    // The file type is tested as well because a directory can pass X_OK too. The error_code
    // overload makes a missing path give false instead of throwing, so both cases end in the
    // message below.
    if (!std::filesystem::is_regular_file(path, ignored) || ::access(path.c_str(), X_OK) != 0) {
        throw std::runtime_error("no executable at " + path.string());
    }
    return path;
}

std::string describe_brox_under_test() {
    std::filesystem::path path;
    try {
        path = locate_brox();
    } catch (const std::exception& e) {
        return std::string("brox under test: none: ") + e.what();
    }
    const std::string head = "brox under test: " + path.string();
    try {
        const CapturedOutput out = run_and_capture({path, {"--version"}, {}}, std::nullopt);
        if (!out.status.success()) {
            return head + ": --version ended with " + debug_form(out.status);
        }
        std::string version = out.stdout_bytes;
        // Drops the line end so the description stays on one line: "brox 1.11.0\n" is shown as
        // "(brox 1.11.0)".
        while (!version.empty() && (version.back() == '\n' || version.back() == '\r')) {
            version.pop_back();
        }
        return head + " (" + version + ")";
    } catch (const std::exception& e) {
        return head + ": --version did not run: " + e.what();
    }
}

std::string brox_version() {
    const CapturedOutput run = run_and_capture({locate_brox(), {"--version"}, {}}, std::nullopt);
    // The version is what follows the first space: "brox 1.11.0\n" gives "1.11.0\n", then
    // "1.11.0". Output without a space leaves it empty and ends in the throw.
    const std::size_t space = run.stdout_bytes.find(' ');
    std::string version =
        space == std::string::npos ? std::string() : run.stdout_bytes.substr(space + 1);
    while (!version.empty() && (version.back() == '\n' || version.back() == '\r')) {
        version.pop_back();
    }
    if (version.empty()) throw std::runtime_error("brox --version printed no version");
    return version;
}

Invocation hook_idle_command(const std::filesystem::path& root, std::string_view version) {
    Invocation invocation = brox_command({"hook-idle"});
    invocation.set_env("ZUB_HOME", root.string());
    invocation.set_env("ZERIRA_PLUGIN_ROOT", root.string());
    invocation.set_env("HOME", root.string());
    invocation.set_env("USERPROFILE", root.string());
    invocation.set_env("ZUB_OVERRIDE_PKG_VERSION", std::string(version));
    invocation.set_env("ZUB_TRAMPOLINE_GUARD", "1");
    // The child starts from a copy of the suite's own environment, so variables that must not
    // reach it have to be removed by name.
    invocation.remove_env("BROX_ECHO_COMMUNE");
    invocation.remove_env("BROX_SESSION_ID");
    invocation.remove_env("BROX_HANDOFF_CHILD");
    invocation.remove_env("BROX_SKIP_RESUME");
    // A user who opted out of the notice in the shell that runs the suite must still get the
    // suite's verdict on brox, not on their setting.
    invocation.remove_env("ZUB_NO_VERSION_NOTICE");
    return invocation;
}

// Sets neither the plugin root nor the version, and removes nothing: the child inherits those from
// this process, so they must be in place when it is started.
Invocation version_remind_command(const std::filesystem::path& root,
                                  std::vector<std::string> extra_args) {
    std::vector<std::string> args{"version-remind"};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    Invocation invocation = brox_command(std::move(args));
    invocation.set_env("ZUB_HOME", root.string());
    invocation.set_env("HOME", root.string());
    invocation.set_env("USERPROFILE", root.string());
    invocation.set_env("ZUB_TRAMPOLINE_GUARD", "1");
    return invocation;
}

Invocation version_status_command(const std::filesystem::path& root, std::string_view version,
                                  std::vector<std::string> extra_args) {
    // Replacing just the arguments keeps this environment equal to the hook's when the hook's
    // edits change.
    Invocation invocation = hook_idle_command(root, version);
    invocation.args = {"version-status"};
    invocation.args.insert(invocation.args.end(), extra_args.begin(), extra_args.end());
    return invocation;
}

CapturedOutput run_hook_idle(const Invocation& invocation, std::string_view stdin_bytes) {
    return run_brox(invocation, stdin_bytes, "brox hook-idle subprocess");
}

CapturedOutput run_version_remind(const Invocation& invocation) {
    return run_brox(invocation, std::nullopt, "brox version-remind subprocess");
}

}  // namespace brox_test
