// spawn_bench: wall time of whole processes, measured side by side.
//
//   spawn_bench [--runs N] [--warmup N] SPEC [:: SPEC]...
//   SPEC: [name=LABEL] [stdin=FILE] [env=NAME=VALUE]... [prepare=PROGRAM] [repeat=K] ARGV...
//
// Each run starts ARGV by posix_spawn (no shell) with standard input from FILE (default
// /dev/null), standard output and error on /dev/null, the current environment plus the env=
// settings, and waits for it; with repeat=K one timed run is K such processes one after the
// other. prepare=PROGRAM runs before every run of its command, untimed; its own time is
// reported apart. Commands are interleaved run by run (A B C A B C ...), so that load from
// other processes on a shared machine falls on all of them alike.
//
// Output, one CSV line per command: name,median_ms,min_ms,max_ms,runs,prepare_median_ms
// (prepare_median_ms is empty without prepare=).

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

struct Command {
    std::string name;
    std::string stdin_path = "/dev/null";
    std::string prepare;
    int repeat = 1;
    std::vector<std::string> env;  // the process environment with the env= settings applied
    std::vector<std::string> argv;
    std::vector<double> times_ms;
    std::vector<double> prepare_ms;
};

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "spawn_bench: %s\n", what.c_str());
    std::exit(2);
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Runs argv to its end and returns its wall time in milliseconds; a failure to start or a
// non-zero exit ends the benchmark, since its figures would not mean what they say.
double run_once(std::vector<std::string> argv, std::vector<std::string>& env,
                const std::string& stdin_path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args = pointers(argv);
    std::vector<char*> envp = pointers(env);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        die("cannot start " + argv[0] + " with input " + stdin_path + ": " + std::strerror(rc));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) die(std::string("waitpid: ") + std::strerror(errno));
    }
    auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die(argv[0] + " did not exit with 0");
    return std::chrono::duration<double, std::milli>(end - start).count();
}

void set_env(std::vector<std::string>& env, const std::string& setting) {
    std::string_view key = std::string_view(setting).substr(0, setting.find('=') + 1);
    auto same = [&](const std::string& e) { return e.starts_with(key); };
    env.erase(std::remove_if(env.begin(), env.end(), same), env.end());
    env.push_back(setting);
}

Command parse_spec(const std::vector<std::string>& words) {
    Command c;
    for (char** e = environ; *e != nullptr; ++e) c.env.emplace_back(*e);
    std::size_t i = 0;
    for (; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w.starts_with("name="))
            c.name = w.substr(5);
        else if (w.starts_with("stdin="))
            c.stdin_path = w.substr(6);
        else if (w.starts_with("prepare="))
            c.prepare = w.substr(8);
        else if (w.starts_with("repeat="))
            c.repeat = std::max(1, std::atoi(w.c_str() + 7));
        else if (w.starts_with("env="))
            set_env(c.env, w.substr(4));
        else
            break;
    }
    c.argv.assign(words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
    if (c.argv.empty()) die("a command spec has no program");
    if (c.name.empty()) c.name = c.argv[0];
    return c;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void run_round(std::vector<Command>& commands, bool record) {
    for (Command& c : commands) {
        if (!c.prepare.empty()) {
            double p = run_once({c.prepare}, c.env, "/dev/null");
            if (record) c.prepare_ms.push_back(p);
        }
        double total = 0;
        for (int k = 0; k < c.repeat; ++k) total += run_once(c.argv, c.env, c.stdin_path);
        if (record) c.times_ms.push_back(total);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 30;
    int warmup = 3;
    std::vector<Command> commands;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--warmup" && i + 1 < argc) {
            warmup = std::max(0, std::atoi(argv[++i]));
        } else if (a == "::") {
            commands.push_back(parse_spec(words));
            words.clear();
        } else {
            words.emplace_back(a);
        }
    }
    if (!words.empty()) commands.push_back(parse_spec(words));
    if (commands.empty()) die("no command given");

    for (int i = 0; i < warmup; ++i) run_round(commands, false);
    for (int i = 0; i < runs; ++i) run_round(commands, true);
    for (const Command& c : commands) {
        auto [lo, hi] = std::minmax_element(c.times_ms.begin(), c.times_ms.end());
        std::printf("%s,%.3f,%.3f,%.3f,%zu,", c.name.c_str(), median(c.times_ms), *lo, *hi,
                    c.times_ms.size());
        if (!c.prepare_ms.empty()) std::printf("%.3f", median(c.prepare_ms));
        std::printf("\n");
    }
    return 0;
}
