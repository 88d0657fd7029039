// brox: the plugin host's Stop hook (hook-idle), the sentinel setter (version-remind) and the
// report that explains them (version-status).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "brox/command_line.h"
#include "brox/environment.h"
#include "brox/hook_idle.h"
#include "brox/hook_input.h"
#include "brox/printable.h"
#include "brox/sys.h"
#include "brox/verdict_text.h"
#include "brox/version_remind.h"
#include "brox/version_status.h"

namespace {

using brox::StatusInput;

// One line on stderr, "brox <command>: <what>" ("brox: <what>" for an empty command), in one
// write(2) where it fits in the buffer, so that lines of Stops that run at once do not
// interleave. What comes from outside brox (a session id, a path, a value) may hold control
// characters: they are written escaped, so that the line stays one line and nothing reaches the
// terminal raw. After std::bad_alloc, when escaping cannot allocate, line breaks are flattened
// instead.
void report(const char* command, const char* what) {
    std::string escaped_command;
    std::string escaped;
    try {
        escaped_command = brox::printable(command);
        escaped = brox::printable(what);
        command = escaped_command.c_str();
        what = escaped.c_str();
    } catch (...) {
    }
    char line[4096];
    std::size_t used = 0;
    auto put = [&](const char* text, bool flatten) {
        for (const char* p = text; *p != '\0'; ++p) {
            if (used == sizeof line) {
                std::fwrite(line, 1, used, stderr);
                used = 0;
            }
            line[used++] = flatten && (*p == '\n' || *p == '\r') ? ' ' : *p;
        }
    };
    put("brox", false);
    if (*command != '\0') {
        put(" ", false);
        put(command, true);
    }
    put(": ", false);
    put(what, true);
    put("\n", false);
    std::fwrite(line, 1, used, stderr);
}

void report_all(const char* command, const brox::Diagnostics& diagnostics) {
    for (const std::string& line : diagnostics) report(command, line.c_str());
}

int hook_idle() {
    brox::Diagnostics diagnostics;
    brox::HookInput input;
    try {
        input = brox::read_hook_input(STDIN_FILENO);
    } catch (const std::exception& e) {
        report("hook-idle", brox::unreadable_hook_input(e).c_str());
        return 0;
    }
    try {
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
    report("version-remind", result.message.c_str());
    return result.exit_code;
}

bool asks_for_help(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    }
    return false;
}

// The hook input named by --input: a file, or standard input for "-". Throws what the read
// met; the caller reports it.
StatusInput read_status_input(const std::string& path) {
    if (path == "-") return {"standard input", brox::read_hook_input(STDIN_FILENO)};
    brox::Fd fd = brox::open_file(path, O_RDONLY);
    struct stat st;
    brox::check(::fstat(fd.get(), &st), "fstat", path);
    if (S_ISDIR(st.st_mode)) throw std::runtime_error(brox::status_input_is_a_directory(path));
    return {path, brox::read_hook_input(fd.get(), path)};
}

int version_status(const std::optional<std::string>& session,
                   const std::optional<std::string>& input_path, bool block, bool as_json) {
    std::optional<StatusInput> input;
    if (input_path) {
        try {
            input = read_status_input(*input_path);
        } catch (const std::exception& e) {
            report("version-status", brox::unreadable_status_input(e).c_str());
            return 1;
        }
    }
    brox::StatusReport status =
        brox::build_status(brox::Environment::from_process(), session, std::move(input));
    if (as_json) {
        std::fputs(brox::render_status_json(status).c_str(), stdout);
    } else if (block && status.decision.notice) {
        std::fputs(status.decision.notice->block.c_str(), stdout);
        std::fputc('\n', stdout);
    } else if (!block) {
        std::fputs(brox::render_status_text(status).c_str(), stdout);
    }
    // --block asks whether there is a block: with --json too, none is exit 1. A block exists
    // whenever the sentinel is older than the installed version, whether the next Stop of this
    // session delivers it or it waits for a perch.
    if (block && !status.decision.notice) {
        report(
            "version-status",
            ("no notice is pending, so there is no block: " + brox::verdict_line(status)).c_str());
        return 1;
    }
    return 0;
}

int report_usage_error(const brox::UsageError& error) {
    report(error.command.c_str(), brox::usage_error_text(error).c_str());
    return brox::kUsageError;
}

int run(int argc, char** argv) {
    const brox::CommandLine line = brox::read_command_line(argc, argv);
    if (line.done) return *line.done;
    if (line.error) return report_usage_error(*line.error);
    switch (line.command) {
        case brox::CommandLine::Command::hook_idle:
            return hook_idle();
        case brox::CommandLine::Command::version_status:
            return version_status(line.session, line.input, line.block, line.json);
        case brox::CommandLine::Command::version_remind:
            break;
    }
    return version_remind(line.version);
}

bool is_command(const char* name) {
    for (const char* command : {"hook-idle", "version-remind", "version-status"}) {
        if (std::strcmp(name, command) == 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // A host that closed our stderr must not turn a report into a death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // The Stop hook never fails its host: every error is reported and the exit status stays 0.
    const bool is_hook = argc >= 2 && std::strcmp(argv[1], "hook-idle") == 0;
    const char* command = argc >= 2 && is_command(argv[1]) ? argv[1] : "";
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
            report(command, brox::ignored_arguments(ignored).c_str());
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
