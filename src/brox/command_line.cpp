#include "brox/command_line.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <vector>

#include "brox/version.h"

namespace brox {
namespace {

// Each command's --help ends with what a user needs at once; the reference (variables, files,
// exit statuses, the JSON keys) is the man page's.
constexpr char kHookIdleFooter[] =
    R"(Reads the host's hook input, one JSON object, on standard input; prints nothing on
standard output and always exits 0, with one stderr line for each problem.
Variables, files and exit statuses: man brox.)";

constexpr char kRemindFooter[] =
    R"(Confirms on stderr with what the next Stop will do; exits 1, setting nothing, when it
cannot, and 2 on a usage error such as no version. Variables, files and exit statuses:
man brox.)";

constexpr char kStatusFooter[] =
    R"(The first line is the verdict: pending, waiting, up to date, first install, downgrade,
off, guarded, unknown version, unreadable or home unusable. Creates, changes and locks
nothing. Exits 0 with the report, 1 for --block with no notice pending or an --input it
cannot read, and 2 on a usage error. Variables, files, exit statuses and the JSON keys:
man brox.)";

constexpr char kCommands[] = "the commands are hook-idle, version-remind and version-status";

// An argument as given, quoted, with control characters escaped.
std::string quoted(const std::string& argument) {
    return fmt::format("{:?}", argument);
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

// brox's commands and options. The parser is kept lenient (it collects unknown arguments, every
// value of a repeated option, an option without its value as an empty one; only a missing
// command or version throws) so that what it lets through is judged by usage_error below, which
// words each error itself rather than passing on the parser's texts ("A subcommand is required",
// "At Most 1 required but received 2").
struct Parser {
    CLI::App app{
        "brox: the plugin host's Stop hook, which tells the user once about each new "
        "version, and its tools"};
    CLI::App* hook = nullptr;
    CLI::App* remind = nullptr;
    CLI::App* status = nullptr;
    CLI::Option* version = nullptr;
    CLI::Option* session = nullptr;
    CLI::Option* input = nullptr;
    CLI::Option* block = nullptr;
    CLI::Option* json = nullptr;

    Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
};

// An option that takes one value: every occurrence is kept, and one with nothing after it
// leaves an empty value rather than an error of the parser's.
CLI::Option* add_valued_option(CLI::App& app, const char* name, const char* value_name,
                               const char* description) {
    return app.add_option(name)
        ->description(description)
        ->type_name(value_name)
        ->expected(0, 1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

Parser::Parser() {
    app.set_version_flag("--version", std::string("brox ") + brox::kProjectVersion);
    app.require_subcommand(1);
    app.allow_extras();  // the commands, added after it, inherit it
    app.footer(
        "Run 'brox COMMAND --help' for a command's options; 'man brox' for the variables, "
        "files and exit statuses. A usage error exits 2.");

    hook = app.add_subcommand("hook-idle",
                              "Stop hook: announce a version change to the session's perch (reads "
                              "the hook input JSON on stdin; always exits 0)");
    hook->footer(kHookIdleFooter);

    remind = app.add_subcommand(
        "version-remind", "Set the last seen version, so the next hook-idle announces the change");
    version = remind->add_option("version")
                  ->description("A semver version such as 1.10.9")
                  ->type_name("VERSION")
                  ->required();
    remind->footer(kRemindFooter);

    status = app.add_subcommand("version-status",
                                "Explain what the next Stop would do about the version notice, "
                                "and why (changes nothing)");
    session = add_valued_option(*status, "--session", "ID",
                                "The host session to look at; without it, list every perch");
    input = add_valued_option(*status, "--input", "FILE",
                              "The hook input JSON the host sends, from FILE or - for stdin: its "
                              "session and stop_hook_active; not with --session");
    block = status->add_flag("--block")->description(
        "Print the exact block the next announcement enqueues; exits 1 when no notice is "
        "pending, with --json too");
    json = status->add_flag("--json")->description("Print the whole report as one JSON object");
    status->footer(kStatusFooter);
}

// What an option that takes one value was given wrong: nothing after it, an empty value, or
// more than one occurrence.
std::optional<std::string> valued_option_error(const CLI::Option& option, const char* needs) {
    const std::vector<std::string>& values = option.results();
    for (const std::string& value : values) {
        if (value.empty()) return option.get_name() + " needs " + needs;
    }
    if (values.size() > 1) {
        return fmt::format("{} is given {} times; it takes one {}", option.get_name(),
                           values.size(), option.get_type_name());
    }
    return std::nullopt;
}

// A flag given a value (--json=1): flags take none.
std::optional<std::string> flag_error(const CLI::Option& flag) {
    for (const std::string& value : flag.results()) {
        if (value != "true") {
            return fmt::format("{} takes no value, but was given {}", flag.get_name(),
                               quoted(value));
        }
    }
    return std::nullopt;
}

// The first argument `command` (a parsed subcommand) did not take: an unknown option or a
// stray argument.
std::optional<std::string> leftover_error(const CLI::App& command, const char* takes) {
    const std::vector<std::string> left = leftovers(command);
    if (left.empty()) return std::nullopt;
    if (is_option(left.front())) return "unknown option " + quoted(left.front());
    return fmt::format("unexpected argument {}; {}", quoted(left.front()), takes);
}

// The first thing wrong with the command line the lenient parser took, or nullopt.
std::optional<UsageError> usage_error(const Parser& line) {
    const std::vector<CLI::App*> chosen = line.app.get_subcommands();
    const CLI::App* command = chosen.empty() ? nullptr : chosen.front();
    const std::string name = command != nullptr ? command->get_name() : "";
    auto error = [&](const std::string& scope, std::string what) {
        return std::optional<UsageError>(UsageError{scope, std::move(what)});
    };

    // brox's own leftovers: options before the command, or words where a command belongs.
    for (const std::string& argument : leftovers(line.app)) {
        if (is_option(argument)) return error("", "unknown option " + quoted(argument));
        if (command == nullptr) {
            return error("", fmt::format("unknown command {}; {}", quoted(argument), kCommands));
        }
        // A word after the command that the command handed back ("--" or "++" before it).
        return error(name, "unexpected argument " + quoted(argument));
    }
    if (command == nullptr) return error("", std::string("no command given; ") + kCommands);

    if (command == line.remind) {
        if (auto what = leftover_error(*line.remind, "version-remind takes one version")) {
            return error(name, *what);
        }
        if (line.version->count() == 0) {
            return error(name, "no version given; give one such as 1.10.9");
        }
    }
    if (command == line.status) {
        if (auto what = leftover_error(*line.status, "version-status takes only options")) {
            return error(name, *what);
        }
        if (auto what = valued_option_error(*line.session, "a session ID")) {
            return error(name, *what);
        }
        if (auto what = valued_option_error(*line.input, "a FILE, or - for standard input")) {
            return error(name, *what);
        }
        if (line.session->count() > 0 && line.input->count() > 0) {
            return error(name,
                         "--session and --input exclude each other, as the hook input names its "
                         "session; give one of them");
        }
        if (auto what = flag_error(*line.block)) return error(name, *what);
        if (auto what = flag_error(*line.json)) return error(name, *what);
    }
    return std::nullopt;
}

std::optional<std::string> only_value(const CLI::Option& option) {
    if (option.results().empty()) return std::nullopt;
    return option.results().front();
}

}  // namespace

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
        // Only a missing command or version throws: the parse has collected all it was given,
        // and usage_error says what is missing, or what was wrong before it. Should the parser
        // throw anything else, that is still a usage error, said in one line.
        result.error = usage_error(line);
        if (!result.error) {
            result.error = UsageError{"", std::string("cannot read the command line: ") + e.what()};
        }
        return result;
    }
    result.error = usage_error(line);
    if (result.error) return result;
    if (line.hook->parsed()) {
        result.command = CommandLine::Command::hook_idle;
    } else if (line.status->parsed()) {
        result.command = CommandLine::Command::version_status;
        result.session = only_value(*line.session);
        result.input = only_value(*line.input);
        result.block = line.block->count() > 0;
        result.json = line.json->count() > 0;
    } else {
        result.command = CommandLine::Command::version_remind;
        result.version = *only_value(*line.version);
    }
    return result;
}

}  // namespace brox
