// brox: the plugin host's Stop hook (hook-idle) and the sentinel setter (version-remind).

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "brox/environment.h"
#include "brox/hook_idle.h"
#include "brox/hook_input.h"
#include "brox/version.h"
#include "brox/version_remind.h"

namespace {

// One line on stderr, with any line break in `what` flattened. Allocates nothing, so it also
// works after std::bad_alloc.
void report(const char* command, const char* what) {
    std::fputs("brox ", stderr);
    std::fputs(command, stderr);
    std::fputs(": ", stderr);
    for (const char* p = what; *p != '\0'; ++p) {
        std::fputc(*p == '\n' || *p == '\r' ? ' ' : *p, stderr);
    }
    std::fputc('\n', stderr);
}

int hook_idle() {
    brox::HookInput input = brox::read_hook_input(STDIN_FILENO);
    brox::run_hook_idle(input, brox::Environment::from_process());
    return 0;
}

int version_remind(const std::string& argument) {
    brox::RemindResult result =
        brox::run_version_remind(argument, brox::Environment::from_process());
    std::fputs(result.message.c_str(), stderr);
    std::fputc('\n', stderr);
    return result.exit_code;
}

int run(int argc, char** argv) {
    CLI::App app{"brox: Stop hook and version reminder of the plugin host"};
    app.set_version_flag("--version", std::string("brox ") + brox::kProjectVersion);
    app.require_subcommand(1);
    CLI::App* hook = app.add_subcommand(
        "hook-idle", "Stop hook: announce a version change to the session's perch (reads the "
                     "hook input JSON on stdin; always exits 0)");
    std::string version;
    CLI::App* remind = app.add_subcommand(
        "version-remind", "Set the last seen version, so the next hook-idle announces the change");
    remind->add_option("version", version, "A semver version such as 1.10.9")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    if (hook->parsed()) return hook_idle();
    return version_remind(version);
}

}  // namespace

int main(int argc, char** argv) {
    // A host that closed our stderr must not turn a report into a death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // The Stop hook never fails its host: every error is reported and the exit status stays 0.
    const bool is_hook = argc >= 2 && std::strcmp(argv[1], "hook-idle") == 0;
    const char* command = is_hook ? "hook-idle" : "version-remind";
    try {
        // The Stop hook runs on every Stop of every session: its one exact command line goes
        // straight to the hook, without building the command-line parser.
        if (argc == 2 && is_hook) return hook_idle();
        return run(argc, argv);
    } catch (const std::exception& e) {
        report(command, e.what());
    } catch (...) {
        report(command, "unknown internal error");
    }
    return is_hook ? 0 : 1;
}
