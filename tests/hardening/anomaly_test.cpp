// Every system call of a run, failed or killed in turn. One clean run under strace lists the
// calls; then, for each call, a fresh home and a run in which strace makes that one call fail
// (EIO, ENOSPC, EINTR) or kills the process at it, before it runs; then one clean recovery
// Stop. The crash test kills at random moments; this reaches every moment, the same ones on
// every run. Three runs are taken apart: an announcing Stop, a first install and a
// version-remind. At every point:
//   - hook-idle exits 0 (version-remind 0 or 1, 0 only once the sentinel is set), and stdout
//     stays empty;
//   - the sentinel names the version before or the version after, never anything else, and an
//     announcing Stop never moves it without its row;
//   - the spool passes its integrity check, and has brox's index whenever it has the table;
//   - a run that was not killed leaves no temporary file; nor does the recovery Stop;
//   - the record of the last Stop, when there is one, is whole: a failed or killed write of it
//     tears nothing and loses no notice;
//   - the recovery Stop exits quietly and leaves the notice delivered, at most once repeated;
//   - EINTR on a call that brox and SQLite retry changes nothing: the run ends as the clean
//     one did.
// Calls that touch no storage and never wait, and those of the process's own set-up, are only
// killed: such an error could not happen there, or would happen before brox runs.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "brox_invocation.h"
#include "fixtures.h"
#include "pending_upgrade.h"
#include "sandbox.h"
#include "spool_probes.h"
#include "strace_tools.h"

namespace brox_test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Calls that are only killed, never failed: they touch no storage and never wait, so EIO,
// ENOSPC and EINTR are none of their failures. Memory, futex (a wake, in a process of one
// thread), the process's identity, signal dispositions, the liveness probe of a perch (kill
// with signal 0), and fcntl, which brox and SQLite use for advisory locks (F_SETLK, which never
// waits) and descriptor flags. Calls before brox's main() (the loader, the C library's set-up)
// are only killed as well.
const std::set<std::string, std::less<>> kOnlyKilled = {
    "brk",    "mmap",         "munmap",         "mremap",  "mprotect",   "madvise", "futex",
    "getpid", "gettid",       "getuid",         "geteuid", "getgid",     "getegid", "kill",
    "tgkill", "rt_sigaction", "rt_sigprocmask", "fcntl",   "exit_group",
};

// Calls that brox and SQLite repeat when they fail with EINTR: such a failure must change
// nothing. (openat is not among them: opendir, which the perch scan uses, does not repeat it.)
const std::set<std::string, std::less<>> kRepeatedOnEintr = {"read",     "write", "pread64",
                                                             "pwrite64", "flock", "ftruncate"};

// brox's main() ignores SIGPIPE first of all; the calls before it belong to the process's
// set-up.
constexpr std::string_view kMainStarts = "rt_sigaction(SIGPIPE";

struct Action {
    const char* name;
    const char* inject;  // what follows the call's name in strace's -e inject=
};

const Action kActions[] = {
    {"EIO", "error=EIO"},
    {"ENOSPC", "error=ENOSPC"},
    {"EINTR", "error=EINTR"},
    {"KILL", "signal=KILL"},
};

bool kills(const Action& action) {
    return std::string_view(action.inject) == "signal=KILL";
}

constexpr std::string_view kRemindedVersion = "1.10.9";

struct Scenario {
    const char* name;
    void (*lay)(const fs::path& home);
    Invocation (*command)(const fs::path& home);
    std::optional<std::string_view> before;  // the version the sentinel names first; none: none
    std::string_view after;                  // the version it names once the run is done
    bool remind = false;                     // exits 1 on an error, as documented
};

const Scenario kScenarios[] = {
    {"announcement", [](const fs::path& home) { lay_pending_upgrade(home); },
     [](const fs::path& home) { return hook_idle_command(home, kNewVersion); }, kOldVersion,
     kNewVersion},
    {"first_install",
     [](const fs::path& home) {
         lay_pending_upgrade(home);
         fs::remove(sentinel_path(home));
     },
     [](const fs::path& home) { return hook_idle_command(home, kNewVersion); }, std::nullopt,
     kNewVersion},
    // The sentinel is older than the reminded version, so that the recovery Stop announces,
    // and writes the sentinel, whichever version the run left.
    {"remind",
     [](const fs::path& home) {
         lay_pending_upgrade(home);
         write_sentinel(home, "1.10.8");
     },
     [](const fs::path& home) {
         return version_remind_command(home, {std::string(kRemindedVersion)});
     },
     "1.10.8", kRemindedVersion, true},
};

// GoogleTest names a failing case by these.
void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}
void PrintTo(const Action& action, std::ostream* out) {
    *out << action.name;
}

// What a run left in the home.
struct Observed {
    std::optional<std::string> sentinel;  // its text; none when there is none
    std::int64_t rows = 0;
    std::optional<std::string> integrity;  // none without a spool
    bool lacks_index = false;
    std::vector<std::string> temporaries;         // the sentinel's
    std::vector<std::string> record_temporaries;  // the record's
    std::optional<std::string> record;            // the record of the last Stop, when there is one
};

std::vector<std::string> temporaries_of(const fs::path& home, std::string_view file) {
    const std::string prefix = std::string(file) + ".tmp";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(home)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix)) names.push_back(name);
    }
    return names;
}

// Looks at the spool through a copy of its files in `scratch`: opening the spool itself would
// roll back or checkpoint what the run left, which is the recovery Stop's to meet.
Observed observe(const fs::path& home, const fs::path& scratch) {
    Observed seen;
    seen.sentinel = read_sentinel(home);
    seen.temporaries = temporaries_of(home, sentinel_path(home).filename().string());
    seen.record_temporaries = temporaries_of(home, "last-stop.json");
    if (fs::exists(home / "last-stop.json")) {
        // One that cannot be read is no whole record either.
        seen.record = read_file(home / "last-stop.json").value_or("");
    }
    const fs::path spool = spool_path(home, kPerchId);
    const fs::path copy = spool_path(scratch, kPerchId);
    fs::remove_all(scratch);
    fs::create_directories(copy.parent_path());
    for (const char* suffix : {"", "-wal", "-journal"}) {
        const fs::path file = spool.string() + suffix;
        if (fs::exists(file)) fs::copy_file(file, copy.string() + suffix);
    }
    seen.rows = spool_version_change_count(scratch, kPerchId);
    seen.integrity = spool_integrity(scratch, kPerchId);
    seen.lacks_index = spool_table_lacks_index(scratch, kPerchId);
    return seen;
}

std::string sentinel_of(std::optional<std::string_view> version) {
    return version ? sentinel_text(*version) : std::string("(none)");
}

// What is wrong with the record of the last Stop: a file that is not one whole record is torn.
// Empty when there is none, or a whole one.
std::string torn_record(const Observed& seen) {
    if (!seen.record) return {};
    if (seen.record->starts_with("{\"brox_stop_record\":1,") && seen.record->ends_with("]}\n")) {
        return {};
    }
    return "the record of the last Stop is torn: " + *seen.record;
}

// The promises every run keeps, killed or not; each broken one is named.
std::vector<std::string> broken_by_run(const Scenario& scenario, const Action& action,
                                       const CapturedOutput& run, const Observed& seen) {
    std::vector<std::string> broken;
    const bool killed = run.status.signal() == SIGKILL;
    if (kills(action)) {
        if (!killed && run.status.code() != 0) broken.push_back("ended " + debug_form(run.status));
    } else if (scenario.remind) {
        if (run.status.code() != 0 && run.status.code() != 1) {
            broken.push_back("version-remind ended " + debug_form(run.status));
        }
        if (run.status.code() == 0 && seen.sentinel != sentinel_text(scenario.after)) {
            broken.push_back("version-remind exited 0 but the sentinel is " +
                             seen.sentinel.value_or("(none)"));
        }
    } else if (run.status.code() != 0) {
        broken.push_back("hook-idle ended " + debug_form(run.status));
    }
    if (!run.stdout_bytes.empty()) broken.push_back("stdout: " + run.stdout_bytes);

    const std::string before = sentinel_of(scenario.before);
    const std::string after = sentinel_text(scenario.after);
    const std::string sentinel = seen.sentinel.value_or("(none)");
    if (sentinel != before && sentinel != after) {
        broken.push_back("the sentinel is torn or foreign: " + sentinel);
    }
    const std::int64_t rows_when_done = scenario.remind || !scenario.before ? 0 : 1;
    if (seen.rows > rows_when_done) broken.push_back(fmt::format("{} rows", seen.rows));
    if (rows_when_done == 1 && sentinel == after && seen.rows == 0) {
        broken.push_back("the sentinel moved on without the row: the notice is lost");
    }
    if (seen.integrity && *seen.integrity != "ok") {
        broken.push_back("the spool fails its integrity check: " + *seen.integrity);
    }
    if (seen.lacks_index) broken.push_back("the spool has the messages table without its index");
    if (!killed && !seen.temporaries.empty()) {
        broken.push_back("a temporary file is left: " + seen.temporaries.front());
    }
    if (!killed && !seen.record_temporaries.empty()) {
        broken.push_back("a temporary file of the record is left: " +
                         seen.record_temporaries.front());
    }
    if (std::string torn = torn_record(seen); !torn.empty()) broken.push_back(torn);
    return broken;
}

// The recovery Stop runs on whatever the run left, so it announces whenever the sentinel is
// older than the installed version.
std::vector<std::string> broken_by_recovery(const Observed& after_run,
                                            const CapturedOutput& recovery, const Observed& seen) {
    std::vector<std::string> broken;
    if (recovery.status.code() != 0) broken.push_back("recovery " + debug_form(recovery.status));
    if (!recovery.stdout_bytes.empty())
        broken.push_back("recovery stdout: " + recovery.stdout_bytes);
    if (!recovery.stderr_bytes.empty())
        broken.push_back("recovery stderr: " + recovery.stderr_bytes);
    if (seen.sentinel != sentinel_text(kNewVersion)) {
        broken.push_back("after recovery the sentinel is " + seen.sentinel.value_or("(none)"));
    }
    const bool announces = after_run.sentinel && *after_run.sentinel != sentinel_text(kNewVersion);
    const std::int64_t rows = after_run.rows + (announces ? 1 : 0);
    if (seen.rows != rows) {
        broken.push_back(fmt::format("after recovery {} rows, {} expected", seen.rows, rows));
    }
    if (seen.rows > 2) broken.push_back("the notice was repeated more than once");
    if (seen.integrity && *seen.integrity != "ok") {
        broken.push_back("after recovery the spool fails its integrity check: " + *seen.integrity);
    }
    if (seen.lacks_index) broken.push_back("after recovery the table still lacks its index");
    if (!seen.temporaries.empty()) {
        broken.push_back("after recovery a temporary file is left: " + seen.temporaries.front());
    }
    if (std::string torn = torn_record(seen); !torn.empty())
        broken.push_back("after recovery " + torn);
    return broken;
}

// Sandboxes on tmpfs where there is one: a sync costs nothing there, and the calls a run makes
// are the same as on a disk.
fs::path sandbox_parent() {
    std::error_code error;
    if (fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
    return {};
}

bool trace_holds(const fs::path& trace, std::string_view text) {
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

CapturedOutput run(const Invocation& invocation) {
    return run_and_capture(invocation, stop_input(kSessionId));
}

struct Tally {
    int points = 0;
    int ended_as_clean = 0;    // the sentinel moved on (or was set)
    int left_before = 0;       // the sentinel as it was: the recovery Stop did the work
    int repeated = 0;          // the recovery Stop announced a second time
    int killed_leftovers = 0;  // a killed run left a temporary for the next writer to remove
};

using Param = std::tuple<Scenario, Action>;

class anomaly : public ::testing::TestWithParam<Param> {};

TEST_P(anomaly, every_call_failed_or_killed_keeps_the_notice_whole) {
    const auto& [scenario, action] = GetParam();
    const std::optional<fs::path> strace = find_strace();
    if (!strace) GTEST_SKIP() << "strace is not installed (Debian package strace)";
    const Clock::time_point start = Clock::now();

    // The clean run, whose calls are then taken one by one.
    CallTally tally;
    CapturedOutput clean;
    Observed clean_seen;
    {
        const Sandbox sandbox(sandbox_parent());
        const fs::path home = sandbox.root() / "home";
        fs::create_directory(home);
        scenario.lay(home);
        const fs::path trace = sandbox.root() / "trace";
        clean =
            run(under_strace(*strace, scenario.command(home), {"-f", "-qq", "-o", trace.string()}));
        if (clean.status.code() != 0 && clean.stderr_bytes.find("ptrace") != std::string::npos) {
            GTEST_SKIP() << "strace cannot trace here: " << clean.stderr_bytes;
        }
        ASSERT_EQ(clean.status.code(), 0) << debug_form(clean.status) << clean.stderr_bytes;
        clean_seen = observe(home, sandbox.root() / "probe");
        ASSERT_EQ(clean_seen.sentinel, sentinel_text(scenario.after)) << "the clean run";
        tally = tally_calls(trace, kMainStarts);
    }
    ASSERT_TRUE(tally.marker_seen)
        << "no call " << kMainStarts << " in the trace: brox's main() no longer starts by "
        << "ignoring SIGPIPE, so the calls of the process's set-up cannot be told from brox's";

    Tally counted;
    int failing_points = 0;
    for (const auto& [name, count] : tally.calls) {
        for (int k = 1; k <= count.total && failing_points < 10; ++k) {
            // strace starts its tracing within the execve of brox, too late to fail or kill it.
            if (name == "execve") continue;
            const bool set_up = k <= count.before_marker;
            if (!kills(action) && (set_up || kOnlyKilled.contains(name))) continue;
            const std::string point =
                fmt::format("{} #{} of {} ({})", name, k, count.total, action.name);
            const Sandbox sandbox(sandbox_parent());
            const fs::path home = sandbox.root() / "home";
            fs::create_directory(home);
            scenario.lay(home);

            // strace's seccomp filter stops the process at the traced calls only, which makes a
            // run several times quicker, but it delivers no injected signal.
            const fs::path trace = sandbox.root() / "trace";
            std::vector<std::string> options = {"-f", "-qq", "-o", trace.string()};
            if (!kills(action)) options.push_back("--seccomp-bpf");
            options.insert(options.end(),
                           {"-e", "trace=" + name, "-e",
                            fmt::format("inject={}:{}:when={}", name, action.inject, k)});
            const CapturedOutput injected =
                run(under_strace(*strace, scenario.command(home), options));
            const Observed after_run = observe(home, sandbox.root() / "probe");
            std::vector<std::string> broken = broken_by_run(scenario, action, injected, after_run);
            if (kills(action) ? injected.status.signal() != SIGKILL
                              : !trace_holds(trace, "(INJECTED)")) {
                broken.push_back("the call was never reached: the runs are not alike");
            }
            if (std::string_view(action.name) == "EINTR" && kRepeatedOnEintr.contains(name)) {
                if (injected.status.code() != clean.status.code() ||
                    after_run.sentinel != clean_seen.sentinel ||
                    after_run.rows != clean_seen.rows ||
                    (clean.stderr_bytes.empty() && !injected.stderr_bytes.empty())) {
                    broken.push_back("EINTR on a repeated call changed the outcome: " +
                                     debug_form(injected.status) + " " + injected.stderr_bytes);
                }
            }

            const CapturedOutput recovery = run(hook_idle_command(home, kNewVersion));
            const Observed recovered = observe(home, sandbox.root() / "probe");
            for (std::string& line : broken_by_recovery(after_run, recovery, recovered)) {
                broken.push_back(std::move(line));
            }

            ++counted.points;
            if (after_run.sentinel == sentinel_text(scenario.after)) {
                ++counted.ended_as_clean;
            } else {
                ++counted.left_before;
            }
            if (recovered.rows == 2) ++counted.repeated;
            if (!after_run.temporaries.empty()) ++counted.killed_leftovers;
            if (!broken.empty()) {
                ++failing_points;
                std::string report = point + ":";
                for (const std::string& line : broken) report += "\n  " + line;
                ADD_FAILURE() << report << "\n  stderr of the run: " << injected.stderr_bytes;
            }
        }
    }

    const auto seconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() / 1e3;
    fmt::print(
        "anomaly: {} {}: {} points in {:.1f} s; {} ended as the clean run, {} left the sentinel "
        "as it was; the recovery Stop repeated the notice after {}; {} killed runs left a "
        "temporary for the next writer\n",
        scenario.name, action.name, counted.points, seconds, counted.ended_as_clean,
        counted.left_before, counted.repeated, counted.killed_leftovers);
    EXPECT_GT(counted.points, 0);
}

INSTANTIATE_TEST_SUITE_P(runs, anomaly,
                         ::testing::Combine(::testing::ValuesIn(kScenarios),
                                            ::testing::ValuesIn(kActions)),
                         [](const auto& info) {
                             std::string action = std::get<1>(info.param).name;
                             for (char& c : action) c = static_cast<char>(std::tolower(c));
                             return fmt::format("{}_{}", std::get<0>(info.param).name, action);
                         });

}  // namespace
}  // namespace brox_test
