#include "brox/cli/command_line.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <vector>

#include "brox/sys/semver.h"
#include "brox/sys/version.h"

namespace brox {
namespace {

// An argument as given, quoted, with control characters escaped.
std::string quoted(const std::string& argument) {
    return fmt::format("{:?}", argument);
}

// "the commands are hook-idle, version-remind and version-status", from the table.
std::string command_list() {
    std::string list = "the commands are ";
    const std::span<const Command> all = commands();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i > 0) list += i + 1 == all.size() ? " and " : ", ";
        list += all[i].name;
    }
    return list;
}

// What `app` (brox or a command) did not take, in order. The parser keeps the first "--" there
// too, the mark that ends the options; it is no argument of its own.
std::vector<std::string> leftovers(const CLI::App& app) {
    std::vector<std::string> left = app.remaining(false);
    auto mark = std::find(left.begin(), left.end(), "--");
    if (mark != left.end()) left.erase(mark);
    return left;
}

bool is_option(const std::string& argument) {
    return argument.size() > 1 && argument[0] == '-' && argument != "--";
}

// A command of the table as the parser holds it: its subcommand, and the parser's option for
// each of its parameters, in the table's order.
struct ParsedCommand {
    const Command* command = nullptr;
    CLI::App* app = nullptr;
    std::vector<CLI::Option*> options;
};

// An option that takes one value: every occurrence is kept, and one with nothing after it
// leaves an empty value rather than an error of the parser's.
CLI::Option* add_valued_option(CLI::App& app, const Parameter& parameter) {
    return app.add_option(std::string(parameter.name))
        ->description(std::string(parameter.description))
        ->type_name(std::string(parameter.value_name))
        ->expected(0, 1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

CLI::Option* add_parameter(CLI::App& app, const Parameter& parameter) {
    switch (parameter.kind) {
        case Parameter::Kind::flag:
            return app.add_flag(std::string(parameter.name))
                ->description(std::string(parameter.description));
        case Parameter::Kind::option:
            return add_valued_option(app, parameter);
        case Parameter::Kind::positional:
            break;
    }
    CLI::Option* positional = app.add_option(std::string(parameter.name))
                                  ->description(std::string(parameter.description))
                                  ->type_name(std::string(parameter.value_name));
    if (!parameter.needs.empty()) positional->required();
    return positional;
}

// brox's commands and options, from the table. The parser is kept lenient (it collects unknown
// arguments, every value of a repeated option, an option without its value as an empty one;
// only a missing command or required positional throws) so that what it lets through is judged
// by usage_error below, which words each error itself rather than passing on the parser's texts
// ("A subcommand is required", "At Most 1 required but received 2").
struct Parser {
    CLI::App app{
        "brox: the plugin host's Stop hook, which tells the user once about each new "
        "version, and its tools"};
    std::vector<ParsedCommand> parsed_commands;

    Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
};

Parser::Parser() {
    app.set_version_flag("--version", std::string("brox ") + brox::kProjectVersion);
    app.require_subcommand(1);
    app.allow_extras();  // the commands, added after it, inherit it
    app.footer(
        "Run 'brox COMMAND --help' for a command's options; 'man brox' for the variables, "
        "files and exit statuses. A usage error exits 2.");
    for (const Command& command : commands()) {
        ParsedCommand parsed{
            &command,
            app.add_subcommand(std::string(command.name), std::string(command.summary)),
            {}};
        parsed.app->footer(std::string(command.footer));
        for (const Parameter& parameter : command.parameters) {
            parsed.options.push_back(add_parameter(*parsed.app, parameter));
        }
        parsed_commands.push_back(std::move(parsed));
    }
}

// What an option that takes one value was given wrong: nothing after it, an empty value, or
// more than one occurrence.
std::optional<std::string> valued_option_error(const CLI::Option& option,
                                               const Parameter& parameter) {
    const std::vector<std::string>& values = option.results();
    for (const std::string& value : values) {
        if (value.empty()) return fmt::format("{} needs {}", parameter.name, parameter.needs);
    }
    if (values.size() > 1) {
        return fmt::format("{} is given {} times; it takes one {}", parameter.name, values.size(),
                           parameter.value_name);
    }
    return std::nullopt;
}

// A flag given a value (--json=1): flags take none.
std::optional<std::string> flag_error(const CLI::Option& flag, const Parameter& parameter) {
    for (const std::string& value : flag.results()) {
        if (value != "true") {
            return fmt::format("{} takes no value, but was given {}", parameter.name,
                               quoted(value));
        }
    }
    return std::nullopt;
}

// A version that is none: what it is, and what it was most likely meant to be.
std::optional<std::string> version_error(const std::string& value, const Parameter& parameter) {
    if (Version::parse(value)) return std::nullopt;
    const VersionMistake mistake = version_mistake(value);
    switch (mistake.kind) {
        case VersionMistake::Kind::leading_v:
            return fmt::format("{} {} is not a semantic version; drop the leading {}: {}",
                               parameter.value_name, quoted(value), value.front(),
                               mistake.corrected);
        case VersionMistake::Kind::white_space:
            return fmt::format("{} {} is not a semantic version; remove the white space around it",
                               parameter.value_name, quoted(value));
        case VersionMistake::Kind::not_semver:
            break;
    }
    return fmt::format("{} {} is not a semantic version; give one such as 1.10.9",
                       parameter.value_name, quoted(value));
}

std::optional<std::string> parameter_error(const CLI::Option& option, const Parameter& parameter) {
    switch (parameter.kind) {
        case Parameter::Kind::flag:
            return flag_error(option, parameter);
        case Parameter::Kind::option:
            return valued_option_error(option, parameter);
        case Parameter::Kind::positional:
            break;
    }
    if (option.count() == 0 && !parameter.needs.empty()) return std::string(parameter.needs);
    if (parameter.is_version && option.count() > 0)
        return version_error(option.results().front(), parameter);
    return std::nullopt;
}

// The first argument a parsed command did not take: an unknown option or a stray argument.
std::optional<std::string> leftover_error(const ParsedCommand& parsed) {
    const std::vector<std::string> left = leftovers(*parsed.app);
    if (left.empty()) return std::nullopt;
    if (is_option(left.front())) return "unknown option " + quoted(left.front());
    return fmt::format("unexpected argument {}; {}", quoted(left.front()), parsed.command->takes);
}

Arguments arguments_of(const ParsedCommand& parsed) {
    Arguments arguments;
    const std::span<const Parameter> parameters = parsed.command->parameters;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const CLI::Option& option = *parsed.options[i];
        const std::string name(parameters[i].name);
        if (option.results().empty()) continue;
        switch (parameters[i].kind) {
            case Parameter::Kind::flag:
                arguments.flags.push_back(name);
                break;
            case Parameter::Kind::option:
                arguments.options[name] = option.results().front();
                break;
            case Parameter::Kind::positional:
                arguments.positionals.push_back(option.results().front());
                break;
        }
    }
    return arguments;
}

const ParsedCommand* chosen_command(const Parser& line) {
    for (const ParsedCommand& parsed : line.parsed_commands) {
        if (parsed.app->parsed()) return &parsed;
    }
    return nullptr;
}

// The first thing wrong with the command line the lenient parser took, or nullopt.
std::optional<UsageError> usage_error(const Parser& line) {
    const ParsedCommand* parsed = chosen_command(line);
    const std::string name = parsed != nullptr ? std::string(parsed->command->name) : "";
    auto error = [&](const std::string& scope, std::string what) {
        return std::optional<UsageError>(UsageError{scope, std::move(what)});
    };

    // brox's own leftovers: options before the command, or words where a command belongs.
    for (const std::string& argument : leftovers(line.app)) {
        if (is_option(argument)) return error("", "unknown option " + quoted(argument));
        if (parsed == nullptr) {
            return error("",
                         fmt::format("unknown command {}; {}", quoted(argument), command_list()));
        }
        // A word after the command that the command handed back ("--" or "++" before it).
        return error(name, "unexpected argument " + quoted(argument));
    }
    if (parsed == nullptr) return error("", "no command given; " + command_list());

    if (auto what = leftover_error(*parsed)) return error(name, *what);
    const std::span<const Parameter> parameters = parsed->command->parameters;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (auto what = parameter_error(*parsed->options[i], parameters[i])) {
            return error(name, *what);
        }
    }
    const Arguments given = arguments_of(*parsed);
    for (const Exclusion& exclusion : parsed->command->exclusions) {
        const auto has = [&](std::string_view option) {
            return given.option(option) || given.flag(option);
        };
        if (has(exclusion.first) && has(exclusion.second)) {
            return error(name, fmt::format("{} and {} exclude each other, {}; give one of them",
                                           exclusion.first, exclusion.second, exclusion.because));
        }
    }
    return std::nullopt;
}

}  // namespace

const Command* find_command(std::string_view name) {
    for (const Command& command : commands()) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

std::string usage_error_text(const UsageError& error) {
    const std::string help =
        error.command.empty() ? "brox --help" : "brox " + error.command + " --help";
    return error.what + "; see '" + help + "'";
}

CommandLine read_command_line(int argc, char** argv) {
    CommandLine result;
    Parser line;
    try {
        line.app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        // --help and --version.
        result.done = line.app.exit(e);
        return result;
    } catch (const CLI::ParseError& e) {
        // Only a missing command or positional throws: the parse has collected all it was
        // given, and usage_error says what is missing, or what was wrong before it. Should the
        // parser throw anything else, that is still a usage error, said in one line.
        result.error = usage_error(line);
        if (!result.error) {
            result.error = UsageError{"", std::string("cannot read the command line: ") + e.what()};
        }
        return result;
    }
    result.error = usage_error(line);
    if (result.error) return result;
    // usage_error found a command: no command given is an error.
    const ParsedCommand& parsed = *chosen_command(line);
    result.command = parsed.command;
    result.arguments = arguments_of(parsed);
    return result;
}

}  // namespace brox
