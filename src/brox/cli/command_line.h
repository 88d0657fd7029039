#pragma once

// brox's command line: one table of commands (command_table.cpp) that the parser, the
// dispatch, the usage errors and --help all read. The parser is CLI11's, kept lenient so that
// every usage error is worded here, names the option or argument, and exits 2.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "brox/commands/arguments.h"
#include "brox/sys/stderr_line.h"

namespace brox {

// A usage error exits 2, as command-line tools do, apart from the 1 of a refusal.
inline constexpr int kUsageError = 2;

// One parameter of a command.
struct Parameter {
    enum class Kind {
        flag,        // --json: given or not
        option,      // --session ID: one value
        positional,  // VERSION: in the order the table lists them
    };
    Kind kind = Kind::flag;
    std::string_view name;        // "--session", or a positional's name in --help ("VERSION")
    std::string_view value_name;  // an option's value in --help and its errors ("ID")
    std::string_view description;
    // An option's value, for the error of one given without it ("a session ID"); a
    // positional's error when it is missing ("no version given; ..."), empty if it may be.
    std::string_view needs;
    // A positional that must be a semantic version: anything else is a usage error, with the
    // fix of the usual slips (a leading "v", white space).
    bool is_version = false;
};

// Two options a command takes that exclude each other, and why.
struct Exclusion {
    std::string_view first;
    std::string_view second;
    std::string_view because;  // why, after a comma: "as ..."
};

struct Command {
    std::string_view name;
    std::string_view summary;  // its line in 'brox --help'
    std::string_view footer;   // the end of its --help
    std::span<const Parameter> parameters;
    // For an argument beyond its positionals: "version-remind takes one version".
    std::string_view takes;
    // The host's Stop hook, which must never fail its host: arguments after it are reported
    // and ignored rather than refused (--help still helps), and it exits 0 whatever happens.
    bool is_stop_hook = false;
    std::span<const Exclusion> exclusions;
    // Runs the command; its status is brox's.
    int (*run)(const Arguments&, const StderrLines&) = nullptr;
};

// Every command, in the order --help lists them.
std::span<const Command> commands();
const Command* find_command(std::string_view name);

// What was wrong with the command line, in brox's words and naming the option or argument, for
// `command` ("" for brox itself).
struct UsageError {
    std::string command;
    std::string what;
};

// The one line a usage error prints after "brox <command>: ", with a pointer to --help.
std::string usage_error_text(const UsageError& error);

// What the command line asks for: one of `done`, `error` and `command` is set.
struct CommandLine {
    std::optional<int> done;  // --help or --version was printed: exit with this status
    std::optional<UsageError> error;
    const Command* command = nullptr;
    Arguments arguments;
};

CommandLine read_command_line(int argc, char** argv);

}  // namespace brox
