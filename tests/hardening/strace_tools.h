#pragma once
// brox under strace, for tests that fail, kill or stop it at one chosen system call: the
// strace to use, a brox invocation wrapped in it, the calls of a traced run counted by name,
// and a run held still right after one call while the test acts.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "child_run.h"

namespace brox_test {

// strace (Debian package strace), when it is installed.
std::optional<std::filesystem::path> find_strace();

// `brox` run under `strace` with `options` before the program. A sanitized brox runs without
// LeakSanitizer, which stops the process with ptrace at its exit: a traced process cannot be
// stopped so. The other tests check a sanitized brox for leaks.
Invocation under_strace(const std::filesystem::path& strace, Invocation brox,
                        const std::vector<std::string>& options);

// How often a traced process made each system call, from the trace that `strace -f -o` wrote,
// and how many of those calls came before the first line that holds `marker`.
struct CallCount {
    int total = 0;
    int before_marker = 0;
};
struct CallTally {
    std::map<std::string, CallCount> calls;
    bool marker_seen = false;
};
CallTally tally_calls(const std::filesystem::path& trace, std::string_view marker);

// A brox run that strace stops with SIGSTOP right after one call, selected by `selection`
// (strace options such as {"-P", path, "-e", "trace=openat", "-e",
// "inject=openat:signal=SIGSTOP:when=1"}), and that stays stopped until resume(): a window
// that no timing decides, in which the test acts.
class HeldRun {
  public:
    HeldRun(const std::filesystem::path& strace, const Invocation& brox, std::string_view input,
            const std::filesystem::path& trace, const std::vector<std::string>& selection);

    // Waits until brox is stopped and returns true; false when it ended first (the selected
    // call never came). Fails the test after 60 s.
    bool wait_until_held();
    pid_t pid() const { return held_; }
    void resume();
    CapturedOutput finish();

  private:
    StartedChild child_;
    std::filesystem::path trace_;
    pid_t held_ = -1;
};

}  // namespace brox_test
