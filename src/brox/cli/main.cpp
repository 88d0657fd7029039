// brox: the plugin host's Stop hook (hook-idle) and the tools that explain and steer it; the
// table of commands is command_table.cpp.

#include <csignal>
#include <cstring>
#include <exception>
#include <string>

#include "brox/cli/command_line.h"
#include "brox/sys/stderr_line.h"
#include "brox/words/verdict_text.h"

namespace {

bool asks_for_help(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    }
    return false;
}

int run(int argc, char** argv) {
    const brox::CommandLine line = brox::read_command_line(argc, argv);
    if (line.done) return *line.done;
    if (line.error) {
        brox::write_stderr_line(line.error->command, brox::usage_error_text(*line.error));
        return brox::kUsageError;
    }
    return line.command->run(line.arguments, brox::StderrLines(line.command->name));
}

// The Stop hook as the host configured it: arguments after it are reported and ignored.
int run_stop_hook(const brox::Command& hook, int argc, char** argv) {
    const brox::StderrLines lines(hook.name);
    if (argc > 2) {
        std::string ignored;
        for (int i = 2; i < argc; ++i) {
            if (!ignored.empty()) ignored += ' ';
            ignored += argv[i];
        }
        lines.say(brox::ignored_arguments(ignored));
    }
    return hook.run({}, lines);
}

}  // namespace

int main(int argc, char** argv) {
    // A host that closed our stderr must not turn a report into a death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    const brox::Command* command = argc >= 2 ? brox::find_command(argv[1]) : nullptr;
    const bool is_hook = command != nullptr && command->is_stop_hook;
    try {
        // The Stop hook runs on every Stop of every session: it goes straight to the hook,
        // without building the command-line parser.
        if (is_hook && !asks_for_help(argc, argv)) return run_stop_hook(*command, argc, argv);
        return run(argc, argv);
    } catch (const std::exception& e) {
        brox::write_stderr_line(command != nullptr ? command->name : "", e.what());
    } catch (...) {
        brox::write_stderr_line(command != nullptr ? command->name : "", "unknown internal error");
    }
    // The Stop hook never fails its host: every error is reported and the exit status stays 0.
    return is_hook ? 0 : 1;
}
