#include "brox/cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstring>
#include <vector>

#include "brox/sys/semver.h"
#include "brox/sys/version.h"

namespace brox {
namespace {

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

// A usage error of `kind` in `command` ("" for brox), about `name` or `argument`.
UsageError usage(UsageError::Kind kind, std::string_view command, std::string_view name = {},
                 std::string_view argument = {}) {
    UsageError error;
    error.kind = kind;
    error.command = command;
    error.name = name;
    error.argument = argument;
    return error;
}

std::vector<std::string> command_names() {
    std::vector<std::string> names;
    for (const Command& command : commands()) names.emplace_back(command.name);
    return names;
}

// A command of the table as the parser holds it: its subcommand, and the parser's option for
// each of its parameters, in the table's order.
struct ParsedCommand {
    const Command* command = nullptr;
    CLI::App* app = nullptr;
    std::vector<CLI::Option*> options;
};

// brox's commands and options, from the table, checked by CLI11: a command must be given, each
// option at most once, each option with one value, the required positionals, no argument or
// option a command does not take, and the exclusions. CLI11 stops at the first error it meets
// with a text of its own; usage_error below finds what it stopped at and hands it up as data.
struct Parser {
    CLI::App app{
        "brox: the plugin host's Stop hook, which tells the user once about each new "
        "version, and its tools"};
    std::vector<ParsedCommand> parsed_commands;
    // What a check of a value found, in the checks below: CLI11 says only that one failed. (A
    // check returns a text to fail, which CLI11 puts in its own message; brox never shows it.)
    std::optional<UsageError> found;

    Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    CLI::Option* add_parameter(CLI::App& sub, const Command& command, const Parameter& parameter);
};

CLI::Option* Parser::add_parameter(CLI::App& sub, const Command& command,
                                   const Parameter& parameter) {
    const std::string name(parameter.name);
    const std::string command_name(command.name);
    switch (parameter.kind) {
        case Parameter::Kind::flag:
            // A flag given a value (--json=1) takes none: CLI11 would read it as true or
            // false. Its own refusal of one (disable_flag_override) does not keep the value.
            return sub.add_flag(name)
                ->description(std::string(parameter.description))
                ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
                ->check([this, name, command_name](const std::string& value) {
                    if (value == "true") return std::string();
                    found = usage(UsageError::Kind::flag_given_value, command_name, name, value);
                    return std::string("takes no value");
                });
        case Parameter::Kind::option:
            // CLI11 takes the argument after an option as its value, whatever it is. An empty
            // one, or one that is an option itself (--session --json), is taken as no value:
            // the value was left out. A lone "-" is a value: standard input.
            return sub.add_option(name)
                ->description(std::string(parameter.description))
                ->option_text(std::string(parameter.value_name))
                ->expected(1)
                ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
                ->check([this, name, command_name](const std::string& value) {
                    if (!value.empty() && !is_option(value)) return std::string();
                    found = usage(UsageError::Kind::needs_value, command_name, name);
                    return std::string("needs a value");
                });
        case Parameter::Kind::positional:
            break;
    }
    CLI::Option* positional = sub.add_option(name)
                                  ->description(std::string(parameter.description))
                                  ->type_name(std::string(parameter.value_name));
    if (parameter.required) positional->required();
    return positional;
}

Parser::Parser() {
    app.set_version_flag("--version", std::string("brox ") + brox::kProjectVersion);
    app.require_subcommand(1);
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
            parsed.options.push_back(add_parameter(*parsed.app, command, parameter));
        }
        for (const Exclusion& exclusion : command.exclusions) {
            parsed.app->get_option(std::string(exclusion.first))
                ->excludes(parsed.app->get_option(std::string(exclusion.second)));
        }
        parsed_commands.push_back(std::move(parsed));
    }
}

const ParsedCommand* chosen_command(const Parser& line) {
    for (const ParsedCommand& parsed : line.parsed_commands) {
        if (parsed.app->parsed()) return &parsed;
    }
    return nullptr;
}

// --help and -h before the "--" that ends the options. CLI11 reads them only once it has read
// the whole line, so that an error it meets before (an option without its value) would win.
bool asks_for_help(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) return false;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    }
    return false;
}

// The option that ran out of arguments: CLI11 names it only in its text, and it can only be the
// last argument, "--session" or "--session=".
std::optional<UsageError> option_without_value(const ParsedCommand& parsed, std::string_view last) {
    for (const Parameter& parameter : parsed.command->parameters) {
        if (parameter.kind != Parameter::Kind::option) continue;
        const std::string_view name = parameter.name;
        if (last == name || (last.starts_with(name) && last.substr(name.size()) == "=")) {
            return usage(UsageError::Kind::needs_value, parsed.command->name, name);
        }
    }
    return std::nullopt;
}

// The option given more than once, which CLI11 counts.
std::optional<UsageError> option_given_again(const ParsedCommand& parsed) {
    const std::span<const Parameter> parameters = parsed.command->parameters;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const std::size_t count = parsed.options[i]->count();
        if (parameters[i].kind == Parameter::Kind::positional || count < 2) continue;
        UsageError error =
            usage(UsageError::Kind::given_again, parsed.command->name, parameters[i].name);
        error.count = count;
        error.takes_value = parameters[i].kind == Parameter::Kind::option;
        error.value_name = parameters[i].value_name;
        return error;
    }
    return std::nullopt;
}

std::optional<UsageError> missing_positional(const ParsedCommand& parsed) {
    const std::span<const Parameter> parameters = parsed.command->parameters;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (!parameters[i].required || parsed.options[i]->count() > 0) continue;
        return usage(UsageError::Kind::missing_argument, parsed.command->name, parameters[i].name);
    }
    return std::nullopt;
}

std::optional<UsageError> exclusion_given(const ParsedCommand& parsed) {
    for (const Exclusion& exclusion : parsed.command->exclusions) {
        const CLI::App& app = *parsed.app;
        if (app.count(std::string(exclusion.first)) > 0 &&
            app.count(std::string(exclusion.second)) > 0) {
            UsageError error =
                usage(UsageError::Kind::exclusion, parsed.command->name, exclusion.first);
            error.other = exclusion.second;
            return error;
        }
    }
    return std::nullopt;
}

// The first leftover of a command: an unknown option or an argument it does not take.
std::optional<UsageError> command_leftover(const ParsedCommand& parsed) {
    const std::vector<std::string> left = leftovers(*parsed.app);
    if (left.empty()) return std::nullopt;
    return usage(is_option(left.front()) ? UsageError::Kind::unknown_option
                                         : UsageError::Kind::unexpected_argument,
                 parsed.command->name, {}, left.front());
}

// What CLI11 stopped at, as data.
UsageError usage_error(const Parser& line, const CLI::ParseError& stopped,
                       std::string_view last_argument) {
    const ParsedCommand* parsed = chosen_command(line);
    // brox's own leftovers come first: options before the command, or words where a command
    // belongs. CLI11 reports a missing command before the arguments it could not place.
    for (const std::string& argument : leftovers(line.app)) {
        if (is_option(argument)) return usage(UsageError::Kind::unknown_option, "", {}, argument);
        if (parsed == nullptr) {
            UsageError error = usage(UsageError::Kind::unknown_command, "", {}, argument);
            error.commands = command_names();
            return error;
        }
        // A word after the command that the command handed back ("--" before it).
        return usage(UsageError::Kind::handed_back, parsed->command->name, {}, argument);
    }
    if (parsed == nullptr) {
        UsageError error = usage(UsageError::Kind::no_command, "");
        error.commands = command_names();
        return error;
    }
    std::optional<UsageError> found;
    if (dynamic_cast<const CLI::ValidationError*>(&stopped) != nullptr) {
        found = line.found;
    } else if (dynamic_cast<const CLI::ExtrasError*>(&stopped) != nullptr) {
        found = command_leftover(*parsed);
    } else if (dynamic_cast<const CLI::RequiredError*>(&stopped) != nullptr) {
        found = missing_positional(*parsed);
    } else if (dynamic_cast<const CLI::ExcludesError*>(&stopped) != nullptr) {
        found = exclusion_given(*parsed);
    } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&stopped) != nullptr) {
        found = option_given_again(*parsed);
        if (!found) found = option_without_value(*parsed, last_argument);
    }
    if (found) return *found;
    // Should CLI11 stop at anything else, that is still a usage error, said in one line.
    return usage(UsageError::Kind::unreadable, parsed->command->name, {}, stopped.what());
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

}  // namespace

const Command* find_command(std::string_view name) {
    for (const Command& command : commands()) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

CommandLine read_command_line(int argc, char** argv) {
    CommandLine result;
    Parser line;
    try {
        line.app.parse(argc, argv);
    } catch (const CLI::CallForVersion& e) {
        result.printed = Printed{Output::version, std::string(e.what()) + "\n"};
        return result;
    } catch (const CLI::Success&) {
        // --help: of the command given, if any.
        result.printed = Printed{Output::help, line.app.help()};
        return result;
    } catch (const CLI::ParseError& e) {
        if (asks_for_help(argc, argv)) {
            result.printed = Printed{Output::help, line.app.help()};
        } else {
            result.error = usage_error(line, e, argc > 1 ? argv[argc - 1] : "");
        }
        return result;
    }
    // CLI11 has checked that a command was given.
    const ParsedCommand& parsed = *chosen_command(line);
    result.command = parsed.command;
    result.arguments = arguments_of(parsed);
    return result;
}

}  // namespace brox
