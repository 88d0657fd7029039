/*
 * Turns a refused command line, or a bad version argument, into one line of text. A UsageError
 * goes through what_was_wrong, which picks a sentence by its kind and fills the gaps from small
 * constant tables, with a general phrase where a table has no entry. see_help then adds the
 * pointer to the right help page. A version argument takes its own path: version_mistake names the
 * slip and supplies the corrected text, and the same pointer ends the line. No state is kept
 * between calls.
 */
#include "brox/words/usage_text.h"

#include <fmt/format.h>

#include <array>
#include <span>
#include <utility>

#include "brox/sys/semver.h"

namespace brox {
namespace {

// An argument as given, quoted, with control characters escaped.
std::string quoted(std::string_view argument) {
    // fmt's debug format adds the quotes and writes a line break as \n, so an argument holding one
    // still leaves the message on one line.
    return fmt::format("{:?}", argument);
}

// What each option's value is, for the error of one given without it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kOptionNeeds{{
    {"--session", "a session ID"},
    {"--input", "a FILE, or - for standard input"},
    {"--changelog", "a PATH, or - for standard input"},
}};

// What a command takes, for an argument beyond it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kCommandTakes{{
    {"hook-idle", "hook-idle takes no arguments"},
    {"version-notes", "version-notes takes FROM and at most TO"},
    {"version-remind", "version-remind takes one version"},
    {"version-status", "version-status takes only options"},
}};

// Both the command and the positional have to match, so the same positional in another command
// gets the general words of missing_argument.
struct Missing {
    std::string_view command;
    std::string_view positional;
    std::string_view says;
};
constexpr std::array<Missing, 2> kMissingArguments{{
    {"version-remind", "version", "no version given; give one such as 1.10.9"},
    {"version-notes", "from",
     "no FROM given; give the version the notes start after, such as 1.10.9"},
}};

// The order of the two options does not matter, as exclusion compares them both ways. The reason
// is placed after a comma in mid-sentence, hence its small first letter.
struct ExclusionReason {
    std::string_view first;
    std::string_view second;
    std::string_view because;
};
constexpr std::array<ExclusionReason, 1> kExclusionReasons{{
    {"--session", "--input", "as the hook input names its session"},
}};

// The match is exact and the first one wins. The result is a view into the table or of
// `otherwise`, so both must outlive its use; the callers here pass constants and literals.
std::string_view looked_up(std::span<const std::pair<std::string_view, std::string_view>> table,
                           std::string_view key, std::string_view otherwise) {
    for (const auto& [name, words] : table) {
        if (name == key) return words;
    }
    return otherwise;
}

// "the commands are hook-idle, version-remind and version-status".
std::string command_list(const std::vector<std::string>& commands) {
    std::string list = "the commands are ";
    for (std::size_t i = 0; i < commands.size(); ++i) {
        // The last name gets " and ", those between get a comma: with three commands, i = 1 adds
        // ", " and i = 2 adds " and ". A single command gets no separator.
        if (i > 0) list += i + 1 == commands.size() ? " and " : ", ";
        list += commands[i];
    }
    return list;
}

std::string missing_argument(const UsageError& error) {
    for (const Missing& missing : kMissingArguments) {
        if (missing.command == error.command && missing.positional == error.name) {
            return std::string(missing.says);
        }
    }
    return fmt::format("no {} given", error.name);
}

std::string exclusion(const UsageError& error) {
    std::string_view because = "as they say opposite things";
    for (const ExclusionReason& reason : kExclusionReasons) {
        // Only the reason is looked up without regard to order; the message still names the
        // options as the error has them.
        if ((reason.first == error.name && reason.second == error.other) ||
            (reason.first == error.other && reason.second == error.name)) {
            because = reason.because;
        }
    }
    return fmt::format("{} and {} exclude each other, {}; give one of them", error.name,
                       error.other, because);
}

std::string what_was_wrong(const UsageError& error) {
    using Kind = UsageError::Kind;
    switch (error.kind) {
        case Kind::no_command:
            return "no command given; " + command_list(error.commands);
        case Kind::unknown_command:
            return fmt::format("unknown command {}; {}", quoted(error.argument),
                               command_list(error.commands));
        case Kind::unknown_option:
            return "unknown option " + quoted(error.argument);
        case Kind::unexpected_argument:
            return fmt::format("unexpected argument {}; {}", quoted(error.argument),
                               looked_up(kCommandTakes, error.command, "it takes no more"));
        // Here the argument came after "--", so what a command takes is not added.
        case Kind::handed_back:
            return "unexpected argument " + quoted(error.argument);
        case Kind::needs_value:
            return fmt::format("{} needs {}", error.name,
                               looked_up(kOptionNeeds, error.name, "a value"));
        case Kind::given_again:
            if (error.takes_value) {
                return fmt::format("{} is given {} times; it takes one {}", error.name, error.count,
                                   error.value_name);
            }
            return fmt::format("{} is given {} times; give it once", error.name, error.count);
        case Kind::flag_given_value:
            return fmt::format("{} takes no value, but was given {}", error.name,
                               quoted(error.argument));
        case Kind::missing_argument:
            return missing_argument(error);
        case Kind::exclusion:
            return exclusion(error);
        // The argument is the parser's own message here, not user input, so it goes in unquoted.
        case Kind::unreadable:
            return "cannot read the command line: " + error.argument;
    }
    return "cannot read the command line";
}

// Starts with its own "; " so that callers can append it directly. An empty command means brox
// itself.
std::string see_help(std::string_view command) {
    return command.empty() ? "; see 'brox --help'" : fmt::format("; see 'brox {} --help'", command);
}

}  // namespace

std::string usage_error_text(const UsageError& error) {
    return what_was_wrong(error) + see_help(error.command);
}

std::string not_a_version_argument(std::string_view command, std::string_view name,
                                   std::string_view argument) {
    const VersionMistake mistake = version_mistake(argument);
    std::string fix;
    switch (mistake.kind) {
        case VersionMistake::Kind::leading_v:
            // front() needs a non-empty argument, which a leading letter guarantees, and shows the
            // letter as typed: "v1.2.0" gives "drop the leading v: 1.2.0".
            fix = fmt::format("drop the leading {}: {}", argument.front(), mistake.corrected);
            break;
        case VersionMistake::Kind::white_space:
            fix = "remove the white space around it: " + mistake.corrected;
            break;
        case VersionMistake::Kind::two_parts:
            fix = "give all three parts: " + mistake.corrected;
            break;
        case VersionMistake::Kind::not_semver:
            fix =
                "expected MAJOR.MINOR.PATCH such as 1.10.9, optionally with a -prerelease and a "
                "+build suffix";
            break;
    }
    return fmt::format("{} {} is not a valid semver version; {}{}", name, quoted(argument), fix,
                       see_help(command));
}

}  // namespace brox
