#pragma once

// brox's command line: one table of commands (command_table.cpp) that the parser, the
// dispatch, the usage errors and --help all read. The parser is CLI11's, and it checks what it
// can: the counts of options and arguments, the values options need, the options that exclude
// each other, unknown options; what it finds is handed up as data and worded by usage_text.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "brox/commands/arguments.h"
#include "brox/sys/standard_output.h"
#include "brox/sys/stderr_line.h"
#include "brox/words/usage_text.h"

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
    bool required = false;  // a positional the command cannot run without
};

// Two options a command takes that exclude each other.
struct Exclusion {
    std::string_view first;
    std::string_view second;
};

struct Command {
    std::string_view name;
    std::string_view summary;  // its line in 'brox --help'
    std::string_view footer;   // the end of its --help
    std::span<const Parameter> parameters;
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

// What --help or --version prints.
struct Printed {
    Output what = Output::help;
    std::string text;
};

// What the command line asks for: one of `printed`, `error` and `command` is set.
struct CommandLine {
    std::optional<Printed> printed;  // --help or --version: print it and exit 0
    std::optional<UsageError> error;
    const Command* command = nullptr;
    Arguments arguments;
};

CommandLine read_command_line(int argc, char** argv);

}  // namespace brox
