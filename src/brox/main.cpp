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

void report_all(const char* command, const brox::Diagnostics& diagnostics) {
    for (const std::string& line : diagnostics) report(command, line.c_str());
}

int hook_idle() {
    brox::Diagnostics diagnostics;
    try {
        brox::HookInput input = brox::read_hook_input(STDIN_FILENO);
        brox::run_hook_idle(input, brox::Environment::from_process(), diagnostics);
    } catch (...) {
        report_all("hook-idle", diagnostics);
        throw;
    }
    report_all("hook-idle", diagnostics);
    return 0;
}

int version_remind(const std::string& argument) {
    brox::RemindResult result =
        brox::run_version_remind(argument, brox::Environment::from_process());
    std::fputs(result.message.c_str(), stderr);
    std::fputc('\n', stderr);
    return result.exit_code;
}

bool asks_for_help(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    }
    return false;
}

int run(int argc, char** argv) {
    CLI::App app{"brox: Stop hook and version reminder of the plugin host"};
    app.set_version_flag("--version", std::string("brox ") + BROX_PROJECT_VERSION);
    app.require_subcommand(1);
    CLI::App* hook = app.add_subcommand(
        "hook-idle", "Stop hook: announce a version change to the session's perch (reads the "
                     "hook input JSON on stdin; always exits 0)");
    std::string version;
    CLI::App* remind = app.add_subcommand(
        "version-remind", "Set the last seen version, so the next hook-idle announces the change");
    remind->add_option("version", version, "A semver version such as 1.10.9")->required();

    // CLI11 calls a command it does not know a missing subcommand; say what happened instead.
    auto is_command = [&](const char* name) {
        for (const CLI::App* sub : app.get_subcommands({})) {
            if (sub->get_name() == name) return true;
        }
        return false;
    };
    if (argc >= 2 && argv[1][0] != '-' && !is_command(argv[1])) {
        std::fprintf(stderr,
                     "brox: unknown command '%s'; the commands are hook-idle and "
                     "version-remind\nRun with --help for more information.\n",
                     argv[1]);
        return static_cast<int>(CLI::ExitCodes::ExtrasError);
    }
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
    const char* command = is_hook ? "hook-idle" : argc >= 2 ? argv[1] : "brox";
    try {
        // The Stop hook runs on every Stop of every session: its one exact command line goes
        // straight to the hook, without building the command-line parser.
        if (argc == 2 && is_hook) return hook_idle();
        if (is_hook && !asks_for_help(argc, argv)) {
            // A host configured with stray arguments still gets its hook, and its silent stdout.
            std::string ignored;
            for (int i = 2; i < argc; ++i) {
                if (!ignored.empty()) ignored += ' ';
                ignored += argv[i];
            }
            report(command, ("ignoring unexpected arguments (" + ignored +
                             "); hook-idle takes none, its input comes on stdin")
                                .c_str());
            return hook_idle();
        }
        return run(argc, argv);
    } catch (const std::exception& e) {
        report(command, e.what());
    } catch (...) {
        report(command, "unknown internal error");
    }
    return is_hook ? 0 : 1;
}
