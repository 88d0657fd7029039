#pragma once

// The words of the command line: each usage error the parser finds, handed up as data, said in
// one line that names the option or argument and points to --help; what each option needs, why
// two options exclude each other and what a command takes are said here too. And the line of a
// version given as an argument that is none, which every command says alike.

#include <string>
#include <string_view>
#include <vector>

namespace brox {

// What was wrong with the command line.
struct UsageError {
    enum class Kind {
        no_command,           // nothing where the command belongs
        unknown_command,      // `argument` where the command belongs
        unknown_option,       // `argument`, an option nobody takes
        unexpected_argument,  // `argument`, which the command does not take
        handed_back,          // `argument`, after "--", which the command handed back to brox
        needs_value,          // option `name` without its value, or with an empty one
        given_again,          // option or flag `name` given `count` times; `takes_value`
        flag_given_value,     // flag `name` given `argument` as its value
        missing_argument,     // positional `name` missing
        exclusion,            // options `name` and `other` given together
        unreadable,           // the parser failed otherwise: `argument` is what it said
    };
    Kind kind = Kind::no_command;
    std::string command;  // empty: brox itself
    std::string name;
    std::string other;
    std::string argument;
    std::size_t count = 0;
    bool takes_value = false;           // for given_again: an option rather than a flag
    std::string value_name;             // for given_again: "ID"
    std::vector<std::string> commands;  // for no_command and unknown_command
};

// The line after "brox <command>: ", ending in the pointer to --help.
std::string usage_error_text(const UsageError& error);

// A version argument that is no semantic version: `name` is "VERSION", "FROM" or "TO", and the
// line gives the fix of the usual slips (a leading v, white space, two parts).
std::string not_a_version_argument(std::string_view command, std::string_view name,
                                   std::string_view argument);

}  // namespace brox
