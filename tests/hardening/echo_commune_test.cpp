// The echo commune against the built brox. BROX_ECHO_COMMUNE marks an echo commune's own Stop,
// whatever its value, even none: that Stop touches no file. Any other Stop that sends no notice
// starts the echo commune of a live perch, and of a live perch only, by creating
// <id>-psyche/.more-done (0600); a marker already there is no error, nor is a symlink in its
// place, which is left alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "brox_invocation.h"
#include "checks.h"
#include "fixtures.h"
#include "pending_upgrade.h"
#include "private_mounts.h"
#include "sandbox.h"
#include "spool_probes.h"
#include "text.h"

namespace brox_test {
namespace {

namespace fs = std::filesystem;

// Unlike every other variable brox reads, set but empty counts as set.
TEST(echo_commune, brox_echo_commune_set_but_empty_still_guards) {
    const Sandbox sandbox;
    const fs::path& home = sandbox.root();
    lay_pending_upgrade(home);
    const std::string before = tree_snapshot(home);

    Invocation commune = hook_idle_command(home, kNewVersion);
    commune.set_env("BROX_ECHO_COMMUNE", "");
    expect_quiet_success({run_hook_idle(commune, stop_input(kSessionId))});

    // Only the guard's mark joins the home, for version-status, naming the guard and its value.
    const std::string mark = read_file(home / "last-guarded-stop.json").value_or("");
    EXPECT_NE(mark.find(R"("guard":"BROX_ECHO_COMMUNE","value":"")"), std::string::npos) << mark;
    fs::remove(home / "last-guarded-stop.json");
    EXPECT_EQ(tree_snapshot(home), before) << "an echo commune's Stop touched the home";
}

TEST(echo_commune, only_a_live_perch_gets_the_marker) {
    enum class Marker { none, file, dangling_link };
    struct Row {
        const char* name;
        const char* mode;  // of the perch, which has a -psyche sibling either way
        Marker before;
        bool marker_after;
    };
    const Row rows[] = {
        {"a live perch", "live", Marker::none, true},
        {"a listening perch", "listen", Marker::none, false},
        {"a live perch whose marker is there", "live", Marker::file, true},
        // The marker is created exclusively: a link in its place counts as there, and nothing
        // is created where it points.
        {"a live perch with a dangling symlink at the marker", "live", Marker::dangling_link, true},
    };
    constexpr std::string_view kEarlierMarker = "left by an earlier Stop\n";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Sandbox sandbox;
        const fs::path& home = sandbox.root();
        write_changelog(home);
        write_sentinel(home, kNewVersion);  // up to date: no notice goes out
        std::string session = "test-session-live";
        if (std::string_view(row.mode) == "live") {
            write_perch_with_psyche(home, kPerchId);
        } else {
            session = kSessionId;
            write_perch_for_session(home, kPerchId, session);
            fs::create_directory(perch_dir(home, std::string(kPerchId) + "-psyche"));
        }
        const fs::path marker = perch_dir(home, std::string(kPerchId) + "-psyche") / ".more-done";
        const fs::path target = home / "planted";
        if (row.before == Marker::file) write_file(marker, kEarlierMarker);
        if (row.before == Marker::dangling_link) fs::create_symlink(target, marker);

        expect_quiet_success(
            {run_hook_idle(hook_idle_command(home, kNewVersion), stop_input(session))});

        ASSERT_EQ(entry_exists(marker), row.marker_after);
        if (row.before == Marker::file) {
            EXPECT_EQ(read_file(marker), kEarlierMarker);
        } else if (row.before == Marker::dangling_link) {
            EXPECT_TRUE(fs::is_symlink(marker)) << "the link was replaced";
            EXPECT_FALSE(entry_exists(target)) << "a file was created through the link";
        } else if (row.marker_after) {
            EXPECT_EQ(fs::status(marker).permissions(),
                      fs::perms::owner_read | fs::perms::owner_write);
        }
        EXPECT_EQ(spool_version_change_count(home, kPerchId), 0);
    }
}

// A marker that cannot be made (the psyche directory read-only; root ignores permission bits,
// so a read-only bind mount stands in) is one line on stderr naming the perch and the fix, and
// the Stop still exits 0 with nothing on stdout.
TEST(echo_commune, a_marker_that_cannot_be_made_is_one_line) {
    const Sandbox sandbox;
    const fs::path& home = sandbox.root();
    write_changelog(home);
    write_sentinel(home, kNewVersion);
    write_perch_with_psyche(home, kPerchId);
    const fs::path psyche = perch_dir(home, std::string(kPerchId) + "-psyche");

    const IsolatedRun run = run_with_private_mounts([&] {
        bind_mount(psyche, true);
        const CapturedOutput stop =
            run_hook_idle(hook_idle_command(home, kNewVersion), stop_input("test-session-live"));
        check(stop.status.code() == 0 && stop.stdout_bytes.empty(), "the Stop must exit 0 quietly");
        check_eq(
            with_placeholders(stop.stderr_bytes, home),
            "brox hook-idle: cannot start the echo commune of perch test-brox: open "
            "<home>/broxery/test-brox-psyche/.more-done: Read-only file system; "
            "<home>/broxery/test-brox-psyche is on a read-only file system: make it "
            "writable\n",
            "one line must name the perch, the marker and the fix; <home> is " + home.string());
    });
    if (run.outcome == IsolatedOutcome::unsupported) {
        GTEST_SKIP() << "this machine allows no private mounts: " << run.message;
    }
    if (run.outcome != IsolatedOutcome::passed) ADD_FAILURE() << run.message;
}

}  // namespace
}  // namespace brox_test
