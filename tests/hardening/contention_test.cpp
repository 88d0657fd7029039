// hook-idle against other processes that hold what it needs for a moment: a Stop that is still
// reading the changelog while another announces, another connection writing to the spool, and
// Stops that find the sentinel lock taken by one that is announcing into their own perch.

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "brox_invocation.h"
#include "checks.h"
#include "fixtures.h"
#include "pending_upgrade.h"
#include "sandbox.h"
#include "spool_probes.h"
#include "unique_fd.h"

namespace brox_test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Whether the child has exited, without reaping it: StartedChild::finish still collects it.
bool has_exited(const StartedChild& child) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        fail(fmt::format("waitid {}: {}", child.pid(), std::strerror(errno)));
    }
    return info.si_pid == child.pid();
}

std::size_t count_exited(const std::vector<StartedChild>& children) {
    std::size_t exited = 0;
    for (const StartedChild& child : children) exited += has_exited(child) ? 1 : 0;
    return exited;
}

// Another program's connection to a perch's spool, laid out as brox lays it, that takes the
// write lock and holds it, with one row of its own in the open transaction, until it commits
// or ends.
class SpoolWriter {
  public:
    explicit SpoolWriter(const fs::path& path) {
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(path.c_str(), &raw,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        db_.reset(raw);
        if (rc != SQLITE_OK) fail("open the spool as another writer: " + error());
        execute("PRAGMA journal_mode=WAL");
        execute(
            "CREATE TABLE IF NOT EXISTS messages("
            "id INTEGER PRIMARY KEY AUTOINCREMENT, from_id TEXT NOT NULL, to_id TEXT NOT NULL, "
            "body TEXT NOT NULL, created_at TEXT NOT NULL)");
        execute("CREATE INDEX IF NOT EXISTS messages_from_id_id ON messages(from_id, id)");
        execute("BEGIN IMMEDIATE");
        // A write of its own: a Stop that read the spool before this commit has a stale view
        // and must not build its insert on it.
        execute(
            "INSERT INTO messages(from_id, to_id, body, created_at) "
            "VALUES ('another-writer', 'test-brox', 'hello', '2026-05-17T00:00:00.000Z')");
    }
    ~SpoolWriter() {
        if (open_) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    SpoolWriter(const SpoolWriter&) = delete;
    SpoolWriter& operator=(const SpoolWriter&) = delete;

    void commit() {
        execute("COMMIT");
        open_ = false;
    }

  private:
    struct Closer {
        void operator()(sqlite3* db) const { sqlite3_close(db); }
    };

    std::string error() const { return db_ ? sqlite3_errmsg(db_.get()) : "out of memory"; }
    void execute(const char* sql) {
        if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail(fmt::format("another writer: {}: {}", sql, error()));
        }
    }

    std::unique_ptr<sqlite3, Closer> db_;
    bool open_ = true;
};

// A changelog of about 3 MB: 1.10.10, under it eighty thousand release candidates of 1.10.10
// in ascending order, then 1.10.9. Each candidate is a step, and being out of order they are
// sorted: a Stop spends a tenth of a second or more on it before it takes the sentinel lock.
std::string long_changelog() {
#ifdef BROX_SANITIZE_BUILD
    constexpr int kCandidates = 5'000;  // a sanitized debug build reads it some twenty times slower
#else
    constexpr int kCandidates = 80'000;
#endif
    std::string text = "# Changelog\n\n## [1.10.10] - 2026-05-16\n\n- The release.\n\n";
    text.reserve(static_cast<std::size_t>(kCandidates) * 36 + 100);
    for (int i = 1; i <= kCandidates; ++i) {
        text += fmt::format("## [1.10.10-rc.{}] - 2026-05-16\n", i);
    }
    text += "\n## [1.10.9] - 2026-05-15\n\n- The one before.\n";
    return text;
}

// Stops a few milliseconds apart, each slow to read the changelog: every one of them reads the
// old sentinel, and all but the first reach the sentinel lock only after an earlier one has
// announced and let it go. Only the second look at the sentinel, under the lock, tells them
// that the transition is done.
TEST(contention, staggered_stops_with_a_long_changelog_announce_once) {
    constexpr int kStops = 8;
    constexpr milliseconds kStagger{6};
    const Sandbox sandbox;
    const fs::path& home = sandbox.root();
    lay_pending_upgrade(home);
    write_file(home / "CHANGELOG.md", long_changelog());

    std::vector<CapturedOutput> runs;
    {
        const Invocation invocation = hook_idle_command(home, kNewVersion);
        std::vector<StartedChild> children;
        for (int i = 0; i < kStops; ++i) children.push_back(start_child(invocation));
        Clock::time_point next = Clock::now();
        for (StartedChild& child : children) {
            std::this_thread::sleep_until(next);
            child.release(stop_input(kSessionId));
            next += kStagger;
        }
        for (StartedChild& child : children) runs.push_back(child.finish());
    }

    expect_quiet_success(runs);
    EXPECT_EQ(spool_version_change_count(home, kPerchId), 1)
        << "staggered Stops announced the same transition more than once";
    EXPECT_EQ(read_sentinel(home), sentinel_text(kNewVersion));
}

// Another program holds the spool's write lock for a second, well within the busy timeout, and
// then commits a row of its own. The Stop waits for it and delivers after it.
TEST(contention, a_stop_waits_out_a_short_spool_lock_and_delivers) {
    const Sandbox sandbox;
    const fs::path& home = sandbox.root();
    lay_pending_upgrade(home);

    CapturedOutput run;
    {
        SpoolWriter writer(spool_path(home, kPerchId));
        StartedChild child = start_child(hook_idle_command(home, kNewVersion));
        child.release(stop_input(kSessionId));
        std::this_thread::sleep_for(milliseconds(1000));
        const bool gave_up = has_exited(child);
        writer.commit();
        run = child.finish();
        EXPECT_FALSE(gave_up) << "the Stop ended while the spool was locked for only a second";
    }

    EXPECT_EQ(run.status.code(), 0) << debug_form(run.status);
    EXPECT_EQ(run.stdout_bytes, "");
    EXPECT_EQ(run.stderr_bytes, "") << "a spool locked for a second is not an error";
    EXPECT_EQ(spool_version_change_count(home, kPerchId), 1)
        << "the notice was not delivered after the spool lock was released";
    EXPECT_EQ(read_sentinel(home), sentinel_text(kNewVersion));
    EXPECT_EQ(spool_integrity(home, kPerchId), "ok");
}

// Every .more-done under the home.
std::vector<std::string> markers(const fs::path& home) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
        if (entry.path().filename() == ".more-done") {
            found.push_back(fs::relative(entry.path(), home).string());
        }
    }
    return found;
}

// A live perch with its psyche sibling, and many Stops of its session released together while
// the spool is locked by another writer. One Stop takes the sentinel lock and waits in the
// spool's busy timeout with the block in hand; the others find the lock taken and end. None of
// them can know that the holder is announcing into their own perch, so none may start an echo
// commune: at the moment all but the holder have ended, any marker is theirs.
TEST(contention, stops_that_find_the_lock_taken_start_no_echo_commune) {
#ifdef BROX_SANITIZE_BUILD
    constexpr int kStops = 12;  // each sanitized start costs more, and all must end in time
#else
    constexpr int kStops = 24;
#endif
    constexpr auto kPatience = milliseconds(3500);  // within the spool's 5 s busy timeout
    const Sandbox sandbox;
    const fs::path& home = sandbox.root();
    write_changelog(home);
    write_perch_with_psyche(home, kPerchId);
    write_sentinel(home, kOldVersion);
    const std::string live_session = "test-session-live";  // the session of the live perch

    std::vector<CapturedOutput> runs;
    {
        SpoolWriter writer(spool_path(home, kPerchId));
        const Invocation invocation = hook_idle_command(home, kNewVersion);
        std::vector<StartedChild> children;
        for (int i = 0; i < kStops; ++i) children.push_back(start_child(invocation));
        for (StartedChild& child : children) child.release(stop_input(live_session));

        const Clock::time_point deadline = Clock::now() + kPatience;
        while (count_exited(children) < kStops - 1 && Clock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds(5));
        }
        const std::size_t exited = count_exited(children);
        const std::vector<std::string> raced = markers(home);
        writer.commit();
        for (StartedChild& child : children) runs.push_back(child.finish());

        EXPECT_EQ(exited, static_cast<std::size_t>(kStops - 1))
            << "all but the Stop holding the sentinel lock should have ended by now";
        EXPECT_EQ(raced, std::vector<std::string>{})
            << "a Stop that found the sentinel lock taken started an echo commune while the "
               "block was being enqueued";
    }

    expect_quiet_success(runs);
    EXPECT_EQ(spool_version_change_count(home, kPerchId), 1);
    EXPECT_EQ(read_sentinel(home), sentinel_text(kNewVersion));
    EXPECT_EQ(markers(home), std::vector<std::string>{})
        << "an echo commune was started by a Stop of the transition";
}

// The same without timing: the test itself holds the sentinel lock, as an announcing Stop
// would, while many Stops of the live perch's session run to their end. None may start an echo
// commune. Once the lock is free, one Stop announces (and starts none either), and the next,
// finding the transition done, starts it.
TEST(contention, stops_that_find_the_sentinel_lock_held_start_no_echo_commune) {
    constexpr int kStops = 16;
    const Sandbox sandbox;
    const fs::path& home = sandbox.root();
    write_changelog(home);
    write_perch_with_psyche(home, kPerchId);
    write_sentinel(home, kOldVersion);
    const std::string live_session = "test-session-live";
    const fs::path marker = perch_dir(home, std::string(kPerchId) + "-psyche") / ".more-done";

    const Invocation invocation = hook_idle_command(home, kNewVersion);
    {
        const fs::path lock_path = sentinel_path(home).string() + ".lock";
        UniqueFd held(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_TRUE(held.valid()) << "open " << lock_path << ": " << std::strerror(errno);
        ASSERT_EQ(::flock(held.get(), LOCK_EX), 0) << std::strerror(errno);

        std::vector<StartedChild> children;
        for (int i = 0; i < kStops; ++i) children.push_back(start_child(invocation));
        for (StartedChild& child : children) child.release(stop_input(live_session));
        std::vector<CapturedOutput> runs;
        for (StartedChild& child : children) runs.push_back(child.finish());

        expect_quiet_success(runs);
        EXPECT_EQ(markers(home), std::vector<std::string>{})
            << "a Stop that found the sentinel lock held started an echo commune";
        EXPECT_EQ(spool_version_change_count(home, kPerchId), 0);
        EXPECT_EQ(read_sentinel(home), sentinel_text(kOldVersion));
    }

    fs::remove(marker);  // so that what follows is about the next Stops alone
    const CapturedOutput announcing = run_hook_idle(invocation, stop_input(live_session));
    expect_quiet_success({announcing});
    EXPECT_EQ(spool_version_change_count(home, kPerchId), 1);
    EXPECT_EQ(markers(home), std::vector<std::string>{})
        << "the announcing Stop started an echo commune";

    const CapturedOutput after = run_hook_idle(invocation, stop_input(live_session));
    expect_quiet_success({after});
    EXPECT_TRUE(fs::exists(marker)) << "a Stop after the transition started no echo commune";
    EXPECT_EQ(spool_version_change_count(home, kPerchId), 1);
}

}  // namespace
}  // namespace brox_test
