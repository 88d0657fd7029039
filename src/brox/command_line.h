#pragma once

// brox's command line: the commands and their options, read with CLI11 and judged here, so that
// every usage error is worded by brox, names the option, and exits 2.

#include <optional>
#include <string>

namespace brox {

// A usage error exits 2, as command-line tools do, apart from the 1 of a refusal.
inline constexpr int kUsageError = 2;

// What was wrong with the command line, in brox's words and naming the option or argument, for
// `command` ("" for brox itself).
struct UsageError {
    std::string command;
    std::string what;
};

// The one line a usage error prints after "brox <command>: ", with a pointer to --help.
std::string usage_error_text(const UsageError& error);

// What the command line asks for.
struct CommandLine {
    enum class Command { hook_idle, version_remind, version_status };
    // --help or --version was printed: exit with this status.
    std::optional<int> done;
    std::optional<UsageError> error;
    Command command = Command::hook_idle;
    std::string version;                 // version-remind's
    std::optional<std::string> session;  // version-status's options
    std::optional<std::string> input;
    bool block = false;
    bool json = false;
};

CommandLine read_command_line(int argc, char** argv);

}  // namespace brox
