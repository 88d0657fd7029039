/*
 * Runs brox as a child of strace and reads what happened from the trace file strace writes. A
 * command is first rewritten so that strace is the program and brox its argument; the trace can
 * then be tallied by call name after the run, or polled during it to learn when an injected
 * SIGSTOP has taken effect. For a held run the order is construct, wait_until_held(), resume(),
 * finish(): the wait records the stopped process's id, which resume() needs.
 */
#include "strace_tools.h"

#include <fmt/format.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <thread>

#include "checks.h"
#include "sys_check.h"

namespace brox_test {

namespace fs = std::filesystem;

// Looks only at these two fixed paths, not at PATH. The error_code overload makes an unreadable
// path count as absent instead of throwing.
std::optional<fs::path> find_strace() {
    for (const char* candidate : {"/usr/bin/strace", "/bin/strace"}) {
        std::error_code error;
        if (fs::is_regular_file(candidate, error)) return fs::path(candidate);
    }
    return std::nullopt;
}

Invocation under_strace(const fs::path& strace, Invocation brox,
                        const std::vector<std::string>& options) {
    const char* asan_options = std::getenv("ASAN_OPTIONS");
    // Sanitizer options are read left to right and the last one wins, so detect_leaks=0 goes at
    // the end: "verbosity=1" becomes "verbosity=1:detect_leaks=0". An unset or empty variable adds
    // no leading colon.
    brox.set_env("ASAN_OPTIONS",
                 (asan_options != nullptr && *asan_options != '\0' ? std::string(asan_options) + ":"
                                                                   : std::string()) +
                     "detect_leaks=0");
    std::vector<std::string> args = options;
    // Ends strace's own options, and the brox path must be copied into args before program is
    // overwritten below.
    args.push_back("--");
    args.push_back(brox.program.string());
    args.insert(args.end(), brox.args.begin(), brox.args.end());
    brox.program = strace;
    brox.args = std::move(args);
    return brox;
}

CallTally tally_calls(const fs::path& trace, std::string_view marker) {
    // "1234  openat(AT_FDCWD, ..." and, for a call another process's line interrupted,
    // "1234  <... openat resumed>", which is not counted twice.
    static const std::regex call(R"(^\d+\s+([a-z_0-9]+)\()");
    std::ifstream in(trace);
    if (!in) fail("cannot read the trace " + trace.string());
    CallTally tally;
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        if (!std::regex_search(line, match, call)) continue;
        // Checked before the call is counted, so the marker's own line is in total but not in
        // before_marker: with the marker on the third openat, before_marker stays 2. If the marker
        // never appears, both counts are equal.
        if (!tally.marker_seen && line.find(marker) != std::string::npos) tally.marker_seen = true;
        CallCount& count = tally.calls[match[1]];
        ++count.total;
        if (!tally.marker_seen) ++count.before_marker;
    }
    return tally;
}

// The lambda uses the parameter trace, not trace_, because child_ is declared first and so is
// initialized before trace_ exists.
HeldRun::HeldRun(const fs::path& strace, const Invocation& brox, std::string_view input,
                 const fs::path& trace, const std::vector<std::string>& selection)
    : child_([&] {
          std::vector<std::string> options = {"-f", "-qq", "-o", trace.string()};
          options.insert(options.end(), selection.begin(), selection.end());
          return start_child(under_strace(strace, brox, options));
      }()),
      trace_(trace) {
    child_.release(input);
}

bool HeldRun::wait_until_held() {
    // strace writes the stop to its trace before it waits for the process to be continued.
    static const std::regex stopped(R"(^(\d+)\s+--- stopped by SIGSTOP ---)");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        // Reopened and read from the start on each poll, so a line caught half written is seen
        // whole the next time.
        std::ifstream in(trace_);
        for (std::string line; std::getline(in, line);) {
            std::smatch match;
            if (std::regex_search(line, match, stopped)) {
                held_ = static_cast<pid_t>(std::stol(match[1]));
                return true;
            }
        }
        // WNOHANG leaves si_pid at the zero set here while strace still runs, and WNOWAIT leaves
        // an ended strace unreaped, so that finish() can still collect its status.
        siginfo_t info{};
        sys_check(
            ::waitid(P_PID, static_cast<id_t>(child_.pid()), &info, WEXITED | WNOHANG | WNOWAIT),
            "waitid strace");
        if (info.si_pid == child_.pid()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    fail("brox under strace was neither stopped nor ended within 60 s");
}

void HeldRun::resume() {
    // held_ is -1 until a stop was seen, and kill with -1 would signal every process the user may
    // signal.
    if (held_ > 0) sys_check(::kill(held_, SIGCONT), fmt::format("kill -CONT {}", held_));
}

CapturedOutput HeldRun::finish() {
    return child_.finish();
}

}  // namespace brox_test
