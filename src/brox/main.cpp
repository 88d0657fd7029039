// brox: the plugin host's Stop hook (hook-idle), the sentinel setter (version-remind) and the
// report that explains them (version-status).

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "brox/environment.h"
#include "brox/hook_idle.h"
#include "brox/hook_input.h"
#include "brox/printable.h"
#include "brox/sys.h"
#include "brox/verdict_text.h"
#include "brox/version.h"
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

// A usage error exits 2, as command-line tools do, apart from the 1 of a refusal.
constexpr int kUsageError = 2;

// What was wrong with the command line, in brox's words and naming the option or argument, for
// `command` ("" for brox itself).
struct UsageError {
    std::string command;
    std::string what;
};

int report_usage_error(const UsageError& error) {
    const std::string help =
        error.command.empty() ? "brox --help" : "brox " + error.command + " --help";
    report(error.command.c_str(), (error.what + "; see '" + help + "'").c_str());
    return kUsageError;
}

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
struct CommandLine {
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

    CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;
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

CommandLine::CommandLine() {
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
std::optional<UsageError> usage_error(const CommandLine& line) {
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

int run(int argc, char** argv) {
    CommandLine line;
    try {
        line.app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        // --help and --version.
        return line.app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Only a missing command or version throws: the parse has collected all it was given,
        // and usage_error says what is missing, or what was wrong before it. Should the parser
        // throw anything else, that is still a usage error, said in one line.
        std::optional<UsageError> error = usage_error(line);
        return report_usage_error(
            error ? *error
                  : UsageError{"", std::string("cannot read the command line: ") + e.what()});
    }
    if (std::optional<UsageError> error = usage_error(line)) return report_usage_error(*error);

    if (line.hook->parsed()) return hook_idle();
    if (line.status->parsed()) {
        return version_status(only_value(*line.session), only_value(*line.input),
                              line.block->count() > 0, line.json->count() > 0);
    }
    return version_remind(*only_value(*line.version));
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
