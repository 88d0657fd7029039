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
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "brox_invocation.h"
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
TEST(first_install_race, the_stop_that_looked_first_leaves_what_the_last_writer_chose) {
    const std::optional<fs::path> strace = find_strace();
    if (!strace) GTEST_SKIP() << "strace is not installed (Debian package strace)";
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

// A call of a traced run: its name and which of the calls of that name it was, from 1.
struct NthCall {
    std::string name;
    int nth = 0;
};

// The call just before the one that takes the write lock of the spool's first write
// transaction: F_WRLCK on byte 120 of spool.db-shm. SQLite takes that lock once before, while it
// builds the WAL index of a new spool, so it is the second such call.
std::optional<NthCall> call_before_first_write_lock(const fs::path& trace) {
    static const std::regex call(R"(^\d+\s+([a-z_0-9]+)\()");
    std::ifstream in(trace);
    std::map<std::string, int> seen;
    std::optional<NthCall> previous;
    int write_locks = 0;
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        if (!std::regex_search(line, match, call)) continue;
        if (match[1] == "fcntl" && line.find("spool.db-shm>") != std::string::npos &&
            line.find("l_type=F_WRLCK") != std::string::npos &&
            line.find("l_start=120, l_len=1}") != std::string::npos && ++write_locks == 2) {
            return previous;
        }
        previous = NthCall{match[1], ++seen[match[1]]};
    }
    return std::nullopt;
}

// A Stop on a new spool is held right after its last call before it takes the spool's write
// lock. Meanwhile another program creates the messages table, with brox's columns and one of its
// own, and commits a row. The Stop checks the table under the write lock, so the table it writes
// into is the one it checked: it finds the other program's, takes it as it is, and delivers.
// Had it checked before the lock, or in a transaction begun before the other program's commit,
// it would have tried to create a table that is there by then.
TEST(first_install_race, a_table_created_before_the_spools_write_lock_is_the_one_checked) {
    const std::optional<fs::path> strace = find_strace();
    if (!strace) GTEST_SKIP() << "strace is not installed (Debian package strace)";

    std::optional<NthCall> hold_after;
    {
        const Sandbox sandbox;
        const fs::path home = fs::canonical(sandbox.root()) / "home";
        fs::create_directory(home);
        lay_pending_upgrade(home);
        const fs::path trace = sandbox.root() / "trace";
        const CapturedOutput clean =
            run_hook_idle(under_strace(*strace, hook_idle_command(home, kNewVersion),
                                       {"-f", "-qq", "-y", "-o", trace.string()}),
                          stop_input(kSessionId));
        expect_quiet_success({clean});
        hold_after = call_before_first_write_lock(trace);
    }
    ASSERT_TRUE(hold_after) << "no write lock on the spool's -shm in the clean run";

    const Sandbox sandbox;
    const fs::path home = fs::canonical(sandbox.root()) / "home";
    fs::create_directory(home);
    lay_pending_upgrade(home);
    HeldRun stop(
        *strace, hook_idle_command(home, kNewVersion), stop_input(kSessionId),
        sandbox.root() / "trace",
        {"-e", "trace=" + hold_after->name, "-e",
         fmt::format("inject={}:signal=SIGSTOP:when={}", hold_after->name, hold_after->nth)});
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
            << "the other program could not write while the Stop was held: " << sqlite3_errmsg(raw);
    }
    stop.resume();
    expect_quiet_success({stop.finish()});

    EXPECT_EQ(spool_version_change_count(home, kPerchId), 1);
    EXPECT_EQ(read_sentinel(home), sentinel_text(kNewVersion));
    EXPECT_EQ(spool_integrity(home, kPerchId), "ok");
}

}  // namespace
}  // namespace brox_test
