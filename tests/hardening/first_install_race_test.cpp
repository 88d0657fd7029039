// Races of a first install, made deterministic: strace stops one brox right after a chosen call
// and keeps it stopped while the test runs the other side of the race, then lets it go on.
// What one process read before another wrote must not decide what it writes afterwards: the
// sentinel is read again under its lock, and the spool's table is checked under the spool's
// write lock.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "brox_invocation.h"
#include "env_lock.h"
#include "fixtures.h"
#include "pending_upgrade.h"
#include "sandbox.h"
#include "spool_probes.h"
#include "strace_tools.h"

namespace brox_test {
namespace {

namespace fs = std::filesystem;

// A home with the perch of the session and the changelog, and no sentinel yet: every Stop in
// it is a first install.
fs::path lay_first_install(const Sandbox& sandbox) {
    const fs::path home = fs::canonical(sandbox.root()) / "home";
    fs::create_directory(home);
    lay_pending_upgrade(home);
    fs::remove(sentinel_path(home));
    return home;
}

// Stop A reads no sentinel and is held there. Meanwhile Stop B, another first install, records
// the installed version, and version-remind sets 1.10.5, each under the sentinel lock. A, let
// go, takes the lock, reads the sentinel again, finds it changed and leaves it: the sentinel
// names what the last writer under the lock chose.
TEST(FirstInstallRace, TheStopThatLookedFirstLeavesWhatTheLastWriterChose) {
    const std::optional<fs::path> strace = find_strace();
    if (!strace) GTEST_SKIP() << "strace is not installed (Debian package strace)";
    std::lock_guard<std::mutex> lock(env_lock());
    const Sandbox sandbox;
    const fs::path home = lay_first_install(sandbox);
    const Invocation stop = hook_idle_command(home, kNewVersion);

    HeldRun a(*strace, stop, stop_input(kSessionId), sandbox.root() / "trace",
              {"-P", sentinel_path(home).string(), "-e", "trace=openat", "-e",
               "inject=openat:signal=SIGSTOP:when=1"});
    ASSERT_TRUE(a.wait_until_held()) << "Stop A ended without looking at the sentinel";
    ASSERT_EQ(read_sentinel(home), std::nullopt);

    const CapturedOutput b = run_hook_idle(stop, stop_input(kSessionId));
    expect_quiet_success({b});
    ASSERT_EQ(read_sentinel(home), sentinel_text(kNewVersion)) << "Stop B recorded nothing";
    const CapturedOutput remind = run_version_remind(version_remind_command(home, {"1.10.5"}));
    ASSERT_EQ(remind.status.code(), 0) << remind.stderr_bytes;
    ASSERT_EQ(read_sentinel(home), sentinel_text("1.10.5"));

    a.resume();
    expect_quiet_success({a.finish()});
    EXPECT_EQ(read_sentinel(home), sentinel_text("1.10.5"))
        << "Stop A wrote what it decided before the others wrote";
    EXPECT_EQ(spool_version_change_count(home, kPerchId), 0);
}

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};

// The index, among a traced run's fcntl calls, of the one that takes the write lock of the
// spool's first write transaction: F_WRLCK on byte 120 of spool.db-shm. SQLite takes that lock
// once before, while it builds the WAL index of a new spool, so it is the second such call.
std::optional<int> first_write_lock(const fs::path& trace) {
    std::ifstream in(trace);
    int fcntl_calls = 0;
    int write_locks = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find(" fcntl(") == std::string::npos) continue;
        ++fcntl_calls;
        if (line.find("spool.db-shm>") != std::string::npos &&
            line.find("l_type=F_WRLCK") != std::string::npos &&
            line.find("l_start=120, l_len=1}") != std::string::npos && ++write_locks == 2) {
            return fcntl_calls;
        }
    }
    return std::nullopt;
}

// A Stop on a new spool is held just before it takes the spool's write lock, the call before
// that lock being another fcntl. Meanwhile another program creates the messages table, with
// brox's columns and one of its own, and commits a row. The Stop checks the table under the
// write lock, so the table it writes into is the one it checked: it finds the other program's,
// takes it as it is, and delivers. Had it checked before the lock, it would have tried to
// create a table that is there by then.
TEST(FirstInstallRace, ATableCreatedBeforeTheSpoolsWriteLockIsTheOneChecked) {
    const std::optional<fs::path> strace = find_strace();
    if (!strace) GTEST_SKIP() << "strace is not installed (Debian package strace)";
    std::lock_guard<std::mutex> lock(env_lock());

    std::optional<int> write_lock;
    {
        const Sandbox sandbox;
        const fs::path home = fs::canonical(sandbox.root()) / "home";
        fs::create_directory(home);
        lay_pending_upgrade(home);
        const fs::path trace = sandbox.root() / "trace";
        const CapturedOutput clean =
            run_hook_idle(under_strace(*strace, hook_idle_command(home, kNewVersion),
                                       {"-f", "-qq", "-y", "-o", trace.string(), "-e",
                                        "trace=fcntl"}),
                          stop_input(kSessionId));
        expect_quiet_success({clean});
        write_lock = first_write_lock(trace);
    }
    ASSERT_TRUE(write_lock) << "no write lock on the spool's -shm in the clean run";

    const Sandbox sandbox;
    const fs::path home = fs::canonical(sandbox.root()) / "home";
    fs::create_directory(home);
    lay_pending_upgrade(home);
    HeldRun stop(*strace, hook_idle_command(home, kNewVersion), stop_input(kSessionId),
                 sandbox.root() / "trace",
                 {"-e", "trace=fcntl", "-e",
                  fmt::format("inject=fcntl:signal=SIGSTOP:when={}", *write_lock - 1)});
    ASSERT_TRUE(stop.wait_until_held());
    {
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(spool_path(home, kPerchId).c_str(), &raw,
                                       SQLITE_OPEN_READWRITE, nullptr);
        const std::unique_ptr<sqlite3, DatabaseCloser> other(raw);
        ASSERT_EQ(rc, SQLITE_OK) << "the Stop has not created the spool";
        ASSERT_EQ(sqlite3_exec(raw,
                               "CREATE TABLE messages(id INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "from_id TEXT NOT NULL, to_id TEXT NOT NULL, body TEXT NOT NULL, "
                               "created_at TEXT NOT NULL, topic TEXT);"
                               "INSERT INTO messages(from_id, to_id, body, created_at, topic) "
                               "VALUES ('another-writer', 'test-brox', 'hello', "
                               "'2026-05-17T00:00:00.000Z', 'greeting')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << "the other program could not write while the Stop was held: "
            << sqlite3_errmsg(raw);
    }
    stop.resume();
    expect_quiet_success({stop.finish()});

    EXPECT_EQ(spool_version_change_count(home, kPerchId), 1);
    EXPECT_EQ(read_sentinel(home), sentinel_text(kNewVersion));
    EXPECT_EQ(spool_integrity(home, kPerchId), "ok");
}

}  // namespace
}  // namespace brox_test
