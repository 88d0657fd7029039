// What brox creates in the home: the home itself, private (0700), whichever command makes it;
// and no file through a symlink that someone planted where brox creates one. The lock file and
// the temporary sentinel are the two brox opens for writing by name. A symlink at the lock is
// refused: nothing is created or opened through it, the notice stays pending and one stderr
// line names the lock. The temporary's name holds brox's pid: a file of that name can only be
// left by an earlier brox that had the same pid, so brox removes whatever is there (a symlink
// is removed, not followed) and then creates the file exclusively; a symlink planted between
// the two is refused as the lock's is.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "brox_invocation.h"
#include "fixtures.h"
#include "pending_upgrade.h"
#include "sandbox.h"
#include "spool_probes.h"
#include "strace_tools.h"
#include "text.h"

namespace brox_test {
namespace {

namespace fs = std::filesystem;

// Sets the process's umask for a scope: the children brox runs in inherit it.
class ScopedUmask {
  public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

  private:
    mode_t old_;
};

fs::perms mode_of(const fs::path& path) {
    return fs::symlink_status(path).permissions();
}

constexpr fs::perms kPrivateDirectory = fs::perms::owner_all;
constexpr fs::perms kPrivateFile = fs::perms::owner_read | fs::perms::owner_write;

// Under the usual umask (022) a home made with the wrong mode would be readable by everyone.
TEST(created_files, the_home_is_made_private_by_hook_idle_and_by_version_remind) {
    struct Row {
        const char* name;
        CapturedOutput (*run)(const fs::path& home);
    };
    const Row rows[] = {
        {"hook-idle's first install",
         [](const fs::path& home) {
             return run_hook_idle(hook_idle_command(home, kNewVersion), stop_input(kSessionId));
         }},
        {"version-remind",
         [](const fs::path& home) {
             return run_version_remind(version_remind_command(home, {"1.10.9"}));
         }},
    };
    const ScopedUmask umask(022);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Sandbox sandbox;
        const fs::path home = sandbox.root() / "zub";  // missing; its parent is there

        const CapturedOutput run = row.run(home);

        EXPECT_EQ(run.status.code(), 0) << debug_form(run.status) << run.stderr_bytes;
        EXPECT_EQ(run.stdout_bytes, "");
        ASSERT_TRUE(fs::is_directory(home));
        EXPECT_EQ(mode_of(home), kPrivateDirectory);
        EXPECT_EQ(mode_of(sentinel_path(home)), kPrivateFile);
        EXPECT_EQ(mode_of(home / "last-seen-version.json.lock"), kPrivateFile);
    }
}

// A file outside the home that a planted symlink points at, there or not.
struct Victim {
    Victim(const fs::path& dir, bool exists) : path(dir / "victim") {
        fs::create_directories(dir);
        if (exists) write_file(path, kContent);
    }
    // What must hold after any run: the file as it was, or still nothing.
    std::string state() const {
        if (!fs::exists(fs::symlink_status(path))) return "(nothing)";
        return read_file(path).value_or("(unreadable)");
    }

    static constexpr std::string_view kContent = "someone's file\n";
    fs::path path;
};

TEST(created_files, a_symlink_at_the_lock_is_never_followed) {
    struct Row {
        const char* name;
        bool announcing;  // a pending upgrade; otherwise a first install (hook-idle) or a remind
        bool remind;
        // The version or the notice the one stderr line names, besides the lock file and the
        // system's refusal; its words are delivery_lock_symlink.txt's.
        const char* names;
    };
    const Row rows[] = {
        {"an announcing Stop", true, false, "1.10.9 -> 1.10.10"},
        {"a first-install Stop", false, false, "1.10.10"},
        {"version-remind", false, true, ""},
    };
    for (const Row& row : rows) {
        for (const bool target_exists : {true, false}) {
            SCOPED_TRACE(fmt::format("{}, {} target", row.name,
                                     target_exists ? "an existing" : "a missing"));
            const Sandbox sandbox;
            const fs::path home = sandbox.root() / "home";
            fs::create_directory(home);
            lay_pending_upgrade(home);
            if (!row.announcing) fs::remove(sentinel_path(home));
            const std::optional<std::string> sentinel_before = read_sentinel(home);
            const Victim victim(sandbox.root() / "elsewhere", target_exists);
            const std::string victim_before = victim.state();
            const fs::path lock_file = home / "last-seen-version.json.lock";
            fs::create_symlink(victim.path, lock_file);

            const CapturedOutput run =
                row.remind
                    ? run_version_remind(version_remind_command(home, {"1.10.5"}))
                    : run_hook_idle(hook_idle_command(home, kNewVersion), stop_input(kSessionId));

            EXPECT_EQ(run.status.code(), row.remind ? 1 : 0) << debug_form(run.status);
            EXPECT_EQ(run.stdout_bytes, "");
            const std::string said = with_placeholders(run.stderr_bytes, home);
            EXPECT_TRUE(said.starts_with(row.remind ? "brox version-remind: " : "brox hook-idle: "))
                << said;
            EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
            for (const char* named :
                 {row.names,
                  "<home>/last-seen-version.json.lock: Too many levels of symbolic links"}) {
                EXPECT_NE(said.find(named), std::string::npos) << said;
            }
            EXPECT_EQ(victim.state(), victim_before) << "written through the symlink";
            EXPECT_EQ(fs::read_symlink(lock_file), victim.path);
            EXPECT_EQ(read_sentinel(home), sentinel_before);
            EXPECT_EQ(spool_version_change_count(home, kPerchId), 0);
        }
    }
}

fs::path temporary_of(const fs::path& home, pid_t pid) {
    return fmt::format("{}.tmp.{}", sentinel_path(home).string(), pid);
}

// A leftover at the temporary's name, here a symlink, is removed before the temporary is
// created: nothing is written through it, and the notice goes out. The Stop's pid is known
// because it waits for its input before it does anything.
TEST(created_files, a_symlink_left_at_the_temporarys_name_is_removed_not_followed) {
    for (const bool target_exists : {true, false}) {
        SCOPED_TRACE(target_exists ? "an existing target" : "a missing target");
        const Sandbox sandbox;
        const fs::path home = sandbox.root() / "home";
        fs::create_directory(home);
        lay_pending_upgrade(home);
        const Victim victim(sandbox.root() / "elsewhere", target_exists);
        const std::string victim_before = victim.state();

        StartedChild stop = start_child(hook_idle_command(home, kNewVersion));
        const fs::path leftover = temporary_of(home, stop.pid());
        fs::create_symlink(victim.path, leftover);
        stop.release(stop_input(kSessionId));
        const CapturedOutput run = stop.finish();

        expect_quiet_success({run});
        EXPECT_EQ(victim.state(), victim_before) << "written through the symlink";
        EXPECT_FALSE(fs::exists(fs::symlink_status(leftover))) << "the leftover is still there";
        EXPECT_EQ(read_sentinel(home), sentinel_text(kNewVersion));
        EXPECT_EQ(spool_version_change_count(home, kPerchId), 1);
    }
}

// The same symlink, planted after brox removed what was at the temporary's name and before it
// creates the temporary: strace holds the Stop still right after that removal (its first
// unlink). The exclusive create refuses the link: the notice stays pending, one stderr line
// names the temporary, and the next Stop, which removes the link, delivers.
TEST(created_files, a_symlink_planted_before_the_temporary_is_created_is_never_followed) {
    const std::optional<fs::path> strace = find_strace();
    if (!strace) GTEST_SKIP() << "strace is not installed (Debian package strace)";
    for (const bool target_exists : {true, false}) {
        SCOPED_TRACE(target_exists ? "an existing target" : "a missing target");
        const Sandbox sandbox;
        const fs::path home = fs::canonical(sandbox.root()) / "home";
        fs::create_directory(home);
        lay_pending_upgrade(home);
        const Victim victim(sandbox.root() / "elsewhere", target_exists);
        const std::string victim_before = victim.state();
        const fs::path trace = sandbox.root() / "trace";

        HeldRun stop(*strace, hook_idle_command(home, kNewVersion), stop_input(kSessionId), trace,
                     {"-e", "trace=unlink", "-e", "inject=unlink:signal=SIGSTOP:when=1"});
        ASSERT_TRUE(stop.wait_until_held()) << "the Stop ended without removing anything";
        const fs::path temporary = temporary_of(home, stop.pid());
        ASSERT_NE(
            read_file(trace).value_or("").find(fmt::format("unlink(\"{}\")", temporary.string())),
            std::string::npos)
            << "the first unlink was not the temporary's:\n"
            << read_file(trace).value_or("");
        fs::create_symlink(victim.path, temporary);
        stop.resume();
        const CapturedOutput run = stop.finish();

        EXPECT_EQ(run.status.code(), 0) << debug_form(run.status);
        EXPECT_EQ(run.stdout_bytes, "");
        EXPECT_EQ(run.stderr_bytes,
                  fmt::format("brox hook-idle: the version-change notice 1.10.9 -> 1.10.10 stays "
                              "pending: open {0}: File exists; {0} or a directory above it is not "
                              "what brox expects: move it aside\n",
                              temporary.string()));
        EXPECT_EQ(victim.state(), victim_before) << "written through the symlink";
        EXPECT_EQ(read_sentinel(home), sentinel_text(kOldVersion));
        EXPECT_EQ(spool_version_change_count(home, kPerchId), 0);

        const CapturedOutput next =
            run_hook_idle(hook_idle_command(home, kNewVersion), stop_input(kSessionId));
        expect_quiet_success({next});
        EXPECT_EQ(victim.state(), victim_before) << "written through the symlink";
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary))) << "the link is still there";
        EXPECT_EQ(spool_version_change_count(home, kPerchId), 1);
    }
}

}  // namespace
}  // namespace brox_test
