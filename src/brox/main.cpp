// brox: the plugin host's Stop hook (hook-idle), the sentinel setter (version-remind) and the
// report that explains them (version-status).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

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

// One line on stderr, "brox <command>: <what>", in one write(2) where it fits in the buffer,
// so that lines of Stops that run at once do not interleave. What comes from outside brox (a
// session id, a path, a value) may hold control characters: they are written escaped, so that
// the line stays one line and nothing reaches the terminal raw. After std::bad_alloc, when
// escaping cannot allocate, line breaks are flattened instead.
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
    put("brox ", false);
    put(command, true);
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
    } else if (block) {
        // A block exists whenever the sentinel is older than the installed version, whether the
        // next Stop of this session delivers it or it waits for a perch.
        if (!status.decision.notice) {
            report("version-status",
                   ("no notice is pending, so there is no block: " + brox::verdict_line(status))
                       .c_str());
            return 1;
        }
        std::fputs(status.decision.notice->block.c_str(), stdout);
        std::fputc('\n', stdout);
    } else {
        std::fputs(brox::render_status_text(status).c_str(), stdout);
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
cannot. Variables, files and exit statuses: man brox.)";

constexpr char kStatusFooter[] =
    R"(The first line is the verdict: pending, waiting, up to date, first install, downgrade,
off, guarded, unknown version, unreadable or home unusable. Creates, changes and locks
nothing. Variables, files, exit statuses and the JSON keys: man brox.)";

int run(int argc, char** argv) {
    CLI::App app{
        "brox: the plugin host's Stop hook, which tells the user once about each new "
        "version, and its tools"};
    app.set_version_flag("--version", std::string("brox ") + brox::kProjectVersion);
    app.require_subcommand(1);
    app.footer(
        "Run 'brox COMMAND --help' for a command's options; 'man brox' for the variables, "
        "files and exit statuses.");

    CLI::App* hook =
        app.add_subcommand("hook-idle",
                           "Stop hook: announce a version change to the session's perch (reads the "
                           "hook input JSON on stdin; always exits 0)");
    hook->footer(kHookIdleFooter);

    std::string version;
    CLI::App* remind = app.add_subcommand(
        "version-remind", "Set the last seen version, so the next hook-idle announces the change");
    remind->add_option("version", version, "A semver version such as 1.10.9")->required();
    remind->footer(kRemindFooter);

    std::optional<std::string> session;
    std::optional<std::string> input_path;
    bool block = false;
    bool as_json = false;
    CLI::App* status =
        app.add_subcommand("version-status",
                           "Explain what the next Stop would do about the version notice, and why "
                           "(changes nothing)");
    CLI::Option* session_option =
        status
            ->add_option("--session", session,
                         "The host session to look at; without it, list every perch")
            ->type_name("ID");
    status
        ->add_option("--input", input_path,
                     "The hook input JSON the host sends, from FILE or - for stdin: its "
                     "session and stop_hook_active")
        ->type_name("FILE")
        ->excludes(session_option);
    status->add_flag("--block", block, "Print the exact block the next announcement enqueues");
    status->add_flag("--json", as_json, "Print the whole report as one JSON object");
    status->footer(kStatusFooter);

    // CLI11 calls a command it does not know a missing subcommand; say what happened instead.
    auto is_command = [&](const char* name) {
        for (const CLI::App* sub : app.get_subcommands({})) {
            if (sub->get_name() == name) return true;
        }
        return false;
    };
    if (argc == 1) {
        std::fputs(
            "brox: no command given; the commands are hook-idle, version-remind and "
            "version-status\nRun with --help for more information.\n",
            stderr);
        return static_cast<int>(CLI::ExitCodes::RequiredError);
    }
    if (argv[1][0] != '-' && !is_command(argv[1])) {
        std::fprintf(stderr,
                     "brox: unknown command '%s'; the commands are hook-idle, version-remind and "
                     "version-status\nRun with --help for more information.\n",
                     argv[1]);
        return static_cast<int>(CLI::ExitCodes::ExtrasError);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    if (hook->parsed()) return hook_idle();
    if (status->parsed()) return version_status(session, input_path, block, as_json);
    return version_remind(version);
}

}  // namespace

int main(int argc, char** argv) {
    // A host that closed our stderr must not turn a report into a death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // The Stop hook never fails its host: every error is reported and the exit status stays 0.
    const bool is_hook = argc >= 2 && std::strcmp(argv[1], "hook-idle") == 0;
    const char* command = is_hook ? "hook-idle" : argc >= 2 ? argv[1] : "brox";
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
