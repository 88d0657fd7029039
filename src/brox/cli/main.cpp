// brox: the plugin host's Stop hook (hook-idle) and the tools that explain and steer it; the
// table of commands is command_table.cpp.

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "brox/cli/command_line.h"
#include "brox/sys/standard_output.h"
#include "brox/sys/stderr_line.h"
#include "brox/words/problem_text.h"
#include "brox/words/usage_text.h"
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
    if (line.printed) {
        brox::write_stdout(line.printed->what, line.printed->text);
        return 0;
    }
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

// A reader that closed standard output early (`brox version-notes 1.0.0 | head`) ends brox as
// it ends the tools of coreutils: by SIGPIPE, quietly, whatever the parent left SIGPIPE as.
[[noreturn]] void end_by_sigpipe() {
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
    ::raise(SIGPIPE);
    std::_Exit(1);  // only where SIGPIPE cannot end the process
}

// The exit status once standard output is closed: a command whose output did not arrive has
// failed, whatever it returned, and says what was not written. hook-idle prints on standard
// output only its --help, and exits 0 all the same.
int finish(int status, std::string_view command, bool is_hook) {
    const brox::OutputEnd end = brox::close_stdout();
    if (!end.failed) return status;
    if (end.failure.error == EPIPE) {
        if (is_hook) return 0;
        end_by_sigpipe();
    }
    brox::write_stderr_line(command, brox::output_not_written(end.failure));
    return is_hook ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // A host that closed our stderr must not turn a report into a death by SIGPIPE; a closed
    // standard output is seen as EPIPE, and finish() ends brox as coreutils end.
    ::signal(SIGPIPE, SIG_IGN);
    const brox::Command* command = argc >= 2 ? brox::find_command(argv[1]) : nullptr;
    const bool is_hook = command != nullptr && command->is_stop_hook;
    const std::string_view name = command != nullptr ? command->name : "";
    int status = 1;
    try {
        // The Stop hook runs on every Stop of every session: it goes straight to the hook,
        // without building the command-line parser. It prints nothing on standard output, so
        // there is nothing to check there.
        if (is_hook && !asks_for_help(argc, argv)) return run_stop_hook(*command, argc, argv);
        status = run(argc, argv);
    } catch (const std::exception& e) {
        brox::write_stderr_line(name, e.what());
    } catch (...) {
        brox::write_stderr_line(name, "unknown internal error");
    }
    // The Stop hook never fails its host: every error is reported and the exit status stays 0.
    return finish(is_hook ? 0 : status, name, is_hook);
}
