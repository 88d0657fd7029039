// hook-idle killed with SIGKILL at random moments of an announcing run.
// The row is committed before the sentinel is replaced, so after any kill
// the home is in one of three states:
//   before commit  - old sentinel, no row: the notice is still pending
//   between        - old sentinel, row committed: the next Stop announces
//                    again, the one duplicate the design accepts
//   after          - new sentinel and the row (the run may have finished)
// A new sentinel without a row (a lost notice), a sentinel that is neither
// text, a spool that fails its integrity check or has the messages table
// without its index are faults. One more unkilled run must then leave the
// new sentinel and exactly one row (two after "between"), with no temporary
// file of the sentinel left behind.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "brox_invocation.h"
#include "fixtures.h"
#include "pending_upgrade.h"
#include "sandbox.h"
#include "spool_probes.h"
#include "sys_check.h"

namespace brox_test {
namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

#ifdef BROX_SANITIZE_BUILD
constexpr int kRounds = 25;  // every run is several times slower under the sanitizers
#else
constexpr int kRounds = 200;
#endif
constexpr int kTimingRuns = 7;

// Sandboxes on tmpfs where there is one: fsync costs nothing there, so 200 rounds stay within
// seconds, and a SIGKILL interrupts the same sequence of system calls as on a disk. (The page
// cache outlives a killed process on any file system; only a power cut would tell them apart.)
// Empty: the usual temporary directory.
std::filesystem::path sandbox_parent() {
    std::error_code error;
    if (std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0) {
        return "/dev/shm";
    }
    return {};
}

std::uint64_t seed() {
    const char* text = std::getenv("BROX_CRASH_SEED");
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : 20261216;
}

// Names beside the sentinel that start with its name and are not the
// sentinel or its lock: the temporary files of an interrupted replacement.
std::vector<std::string> sentinel_temporaries(const std::filesystem::path& home) {
    const std::string sentinel = sentinel_path(home).filename().string();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(home)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(sentinel) && name != sentinel && name != sentinel + ".lock") {
            names.push_back(name);
        }
    }
    return names;
}

struct KilledRun {
    CapturedOutput output;
    Micros ran_for{};
};

// Starts hook-idle on its input and kills it `delay` after the input was
// released; a run that ends sooner is simply collected.
KilledRun run_and_kill(const std::filesystem::path& home, std::optional<Micros> delay) {
    StartedChild child = start_child(hook_idle_command(home, kNewVersion));
    const Clock::time_point released = Clock::now();
    child.release(stop_input(kSessionId));
    if (delay) {
        std::this_thread::sleep_until(released + *delay);
        sys_check(::kill(child.pid(), SIGKILL), "kill hook-idle");  // a zombie still takes it
    }
    KilledRun run;
    run.output = child.finish();
    run.ran_for = std::chrono::duration_cast<Micros>(Clock::now() - released);
    return run;
}

CapturedOutput run_unkilled(const std::filesystem::path& home) {
    return run_hook_idle(hook_idle_command(home, kNewVersion), stop_input(kSessionId));
}

// The median time from releasing an announcing run to its exit, after one run that warms the
// caches.
Micros typical_run_time() {
    std::vector<Micros> times;
    for (int i = -1; i < kTimingRuns; ++i) {
        const Sandbox sandbox(sandbox_parent());
        lay_pending_upgrade(sandbox.root());
        const KilledRun run = run_and_kill(sandbox.root(), std::nullopt);
        EXPECT_EQ(run.output.status.code(), 0) << debug_form(run.output.status);
        EXPECT_EQ(spool_version_change_count(sandbox.root(), kPerchId), 1) << "timing run";
        if (i >= 0) times.push_back(run.ran_for);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

enum State { before_commit, between, after, finished, kStates };

struct Tally {
    int states[kStates] = {};
    int temporaries_left_by_kill = 0;
    int duplicates = 0;
};

void crash_round(int round, Micros delay, Tally& tally) {
    SCOPED_TRACE(fmt::format("round {}, kill after {} us", round, delay.count()));
    const Sandbox sandbox(sandbox_parent());
    const std::filesystem::path& home = sandbox.root();
    lay_pending_upgrade(home);

    const KilledRun killed = run_and_kill(home, delay);
    const ExitStatus& status = killed.output.status;
    ASSERT_TRUE(status.signal() == SIGKILL || status.code() == 0) << debug_form(status);
    EXPECT_EQ(killed.output.stdout_bytes, "");

    const std::optional<std::string> sentinel = read_sentinel(home);
    const bool old_sentinel = sentinel == sentinel_text(kOldVersion);
    ASSERT_TRUE(old_sentinel || sentinel == sentinel_text(kNewVersion))
        << "torn or missing sentinel: " << sentinel.value_or("(unreadable)");
    const std::optional<std::string> integrity = spool_integrity(home, kPerchId);
    ASSERT_TRUE(!integrity || *integrity == "ok") << *integrity;
    // The table and its index come in one transaction: a table without the index would stay
    // so, since a Stop adds no index to a table it finds.
    ASSERT_FALSE(spool_table_lacks_index(home, kPerchId)) << "the messages table lacks its index";
    const std::int64_t rows = spool_version_change_count(home, kPerchId);
    ASSERT_LE(rows, 1);
    ASSERT_TRUE(old_sentinel || rows == 1) << "the sentinel moved on but the notice was lost";
    if (!sentinel_temporaries(home).empty()) ++tally.temporaries_left_by_kill;

    const State state = old_sentinel ? (rows == 0 ? before_commit : between)
                                     : (status.code() == 0 ? finished : after);
    ++tally.states[state];

    const CapturedOutput again = run_unkilled(home);
    EXPECT_EQ(again.status.code(), 0) << debug_form(again.status);
    EXPECT_EQ(again.stdout_bytes, "");
    EXPECT_EQ(again.stderr_bytes, "");
    EXPECT_EQ(read_sentinel(home), sentinel_text(kNewVersion));
    EXPECT_EQ(spool_integrity(home, kPerchId), "ok");
    EXPECT_FALSE(spool_table_lacks_index(home, kPerchId)) << "the messages table lacks its index";
    const std::int64_t rows_after = spool_version_change_count(home, kPerchId);
    EXPECT_EQ(rows_after, state == between ? 2 : 1);
    if (rows_after == 2) ++tally.duplicates;
    EXPECT_EQ(sentinel_temporaries(home), std::vector<std::string>{});
}

TEST(crash, killed_announcements_are_never_torn_nor_lost) {
    const std::uint64_t rng_seed = seed();
    const Micros typical = typical_run_time();
    const Micros longest = typical * 12 / 10;
    std::mt19937_64 rng(rng_seed);
    std::uniform_int_distribution<Micros::rep> spread(0, longest.count());

    Tally tally;
    int rounds = 0;
    while (rounds < kRounds && !HasFatalFailure())
        crash_round(rounds++, Micros(spread(rng)), tally);

    fmt::print(
        "crash: {} rounds in {}, seed {} (BROX_CRASH_SEED), typical run {} us, kills after "
        "0..{} us\n"
        "crash: killed before commit {}, between commit and sentinel {}, after sentinel {}, "
        "finished before the kill {}; a sentinel temporary left by {} kills; "
        "{} duplicate notices after the re-run\n",
        rounds, sandbox_parent().empty() ? "the temporary directory" : sandbox_parent().string(),
        rng_seed, typical.count(), longest.count(), tally.states[before_commit],
        tally.states[between], tally.states[after], tally.states[finished],
        tally.temporaries_left_by_kill, tally.duplicates);
}

}  // namespace
}  // namespace brox_test
