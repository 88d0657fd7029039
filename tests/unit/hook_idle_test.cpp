#include "brox/commands/hook_idle.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "brox/decision/status_report.h"
#include "brox/home/file_lock.h"
#include "brox/home/sentinel.h"
#include "brox/home/stop_record.h"
#include "brox/words/status_text.h"
#include "pending_home.h"
#include "text.h"

namespace brox {
namespace {

class hook_idle : public ::testing::Test, public brox_test::PendingHome {};

TEST_F(hook_idle, guards_return_before_touching_any_file) {
    brox_test::write_file(sentinel(), R"({"version":"1.10.9"})");
    Environment commune = env;
    commune.echo_commune = "1";
    EXPECT_EQ(brox_test::outcome(
                  run_hook_idle(HookInput{"test-session", false, {}, {}}, commune, diagnostics)),
              "guarded");
    EXPECT_EQ(brox_test::outcome(run("test-session", true)), "guarded");

    EXPECT_EQ(brox_test::read_file(sentinel()), R"({"version":"1.10.9"})");
    EXPECT_FALSE(brox_test::entry_exists(spool()));
    EXPECT_FALSE(brox_test::entry_exists(sentinel_lock_path(home.root())));
    EXPECT_FALSE(brox_test::entry_exists(home / "last-stop.json"));
    // Only the guard's mark, for version-status: the last of the two guards.
    const GuardedStopRead mark = read_guarded_stop(home.root());
    ASSERT_EQ(mark.state, StopRecordState::ok);
    EXPECT_EQ(mark.record.guard, "stop_hook_active");
    EXPECT_EQ(mark.record.session, "test-session");

    // Without a home there is nowhere to mark, and nothing to say.
    Environment nothing;
    nothing.echo_commune = "1";
    EXPECT_NO_THROW(run_hook_idle(HookInput{"test-session", false, {}, {}}, nothing, diagnostics));
    EXPECT_TRUE(diagnostics.empty());
}

// A home to be created may be given with a trailing slash: it is the same directory, made
// private, and the paths in messages carry no doubled slash.
TEST_F(hook_idle, a_home_given_with_a_trailing_slash_is_created_as_without) {
    env.zub_home = home / "newhome/";
    EXPECT_EQ(brox_test::outcome(run()), "first_install");
    EXPECT_TRUE(diagnostics.empty()) << diagnostics.front();
    EXPECT_EQ(brox_test::read_file(home / "newhome/last-seen-version.json"),
              R"({"version":"1.10.10"})");
    EXPECT_EQ(std::filesystem::status(home / "newhome").permissions(),
              std::filesystem::perms::owner_all);

    const std::string report = render_status_text(build_status(env, std::string("test-session")));
    EXPECT_TRUE(report.starts_with("up to date (1.10.10)\n")) << report;
    EXPECT_NE(report.find("\nhome: " + home / "newhome" + " (ZUB_HOME)\n"), std::string::npos)
        << report;
    EXPECT_EQ(report.find("//"), std::string::npos) << report;
}

TEST_F(hook_idle, sentinel_decides_what_happens) {
    struct Case {
        const char* name;
        const char* before;  // nullptr: no sentinel
        const char* session;
        const char* outcome;
        const char* after;  // nullptr: byte for byte as before
        long long rows;
    };
    const char* const installed = R"({"version":"1.10.10"})";
    const Case cases[] = {
        {"first install", nullptr, "test-session", "first_install", installed, 0},
        {"first install without a session", nullptr, "", "first_install", installed, 0},
        {"shell text as version", "{\"version\":\"$(echo pwned)\"}", "test-session",
         "first_install", installed, 0},
        {"not JSON", "not-json-at-all-just-garbage", "test-session", "first_install", installed, 0},
        {"equal, other layout", "{ \"version\": \"1.10.10\" }\n", "test-session", "up_to_date",
         nullptr, 0},
        {"equal but for build metadata", R"({"version":"1.10.10+b1"})", "test-session",
         "up_to_date", nullptr, 0},
        {"downgrade", R"({"version":"1.11.0"})", "test-session", "downgrade", nullptr, 0},
        {"older, no session", R"({"version":"1.10.9"})", "", "waiting", nullptr, 0},
        {"older, unknown session", R"({"version":"1.10.9"})", "other", "waiting", nullptr, 0},
        {"older, with perch", R"({"version":"1.10.9"})", "test-session", "pending", installed, 1},
        {"older pre-release", R"({"version":"1.10.10-rc.1"})", "test-session", "pending", installed,
         1},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(sentinel());
        std::filesystem::remove(spool());
        if (c.before != nullptr) brox_test::write_file(sentinel(), c.before);

        HookResult result = run(c.session);

        EXPECT_EQ(brox_test::outcome(result), c.outcome) << c.name;
        EXPECT_FALSE(result.echo_commune_started) << c.name;
        EXPECT_EQ(brox_test::read_file(sentinel()), c.after != nullptr ? c.after : c.before)
            << c.name;
        EXPECT_EQ(version_change_rows(), c.rows) << c.name;
        // The verdict table's `writes`, held against what the Stop did.
        EXPECT_EQ(traits(result.verdict).writes, c.after != nullptr) << c.name;
    }
}

// What the hook cannot use is reported in one line each and left exactly as it is; what it can
// work around (a bad override, a missing changelog) is reported and worked around. A row holds
// what the line names; its words are the transcripts' (unreadable_sentinel_directory.txt,
// home_*.txt, unknown_version_*.txt, changelog_missing.txt, perches_each_problem.txt, ...).
TEST(hook_idle_diagnostics, says_what_it_met_and_leaves_what_it_cannot_read) {
    struct Case {
        const char* name;
        void (*setup)(brox_test::PendingHome& home);
        const char* outcome;
        // What the one diagnostic line names, "<home>" for the home's path; empty: no diagnostic.
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"a pending notice", [](brox_test::PendingHome&) {}, "pending", {}},
        {"a directory as sentinel",
         [](brox_test::PendingHome& f) {
             std::filesystem::remove(f.sentinel());
             std::filesystem::create_directory(f.sentinel());
         },
         "unreadable",
         {"<home>/last-seen-version.json", "not a regular file"}},
        {"ZUB_HOME a file",
         [](brox_test::PendingHome& f) {
             f.env.zub_home = f.home / "a-file";
             brox_test::write_file(*f.env.zub_home, "someone's notes");
         },
         "home_unusable",
         {"<home>/a-file (ZUB_HOME)"}},
        {"a home whose parent is missing",
         [](brox_test::PendingHome& f) { f.env.zub_home = f.home / "no/such/.zub"; },
         "home_unusable",
         {"<home>/no/such/.zub (ZUB_HOME)", " <home>/no/such "}},
        // Taken from the host's working directory, or a "~" no shell expanded, either would
        // start a new home there and never read the user's sentinel.
        {"a relative ZUB_HOME",
         [](brox_test::PendingHome& f) { f.env.zub_home = "relhome"; },
         "home_unusable",
         {"ZUB_HOME=\"relhome\""}},
        {"ZUB_HOME with a ~ no shell expanded",
         [](brox_test::PendingHome& f) {
             f.env.zub_home = "~/.zub";
             f.env.user_directory = "/home/u";
         },
         "home_unusable",
         {"ZUB_HOME=\"~/.zub\"", "ZUB_HOME=/home/u/.zub"}},
        {"an invalid override",
         [](brox_test::PendingHome& f) { f.env.override_version = "v1.10.10"; },
         "unknown_version",
         {"ZUB_OVERRIDE_PKG_VERSION=\"v1.10.10\"", "ZUB_OVERRIDE_PKG_VERSION=1.10.10"}},
        {"an override with a leading blank",
         [](brox_test::PendingHome& f) { f.env.override_version = " 1.10.10"; },
         "unknown_version",
         {"ZUB_OVERRIDE_PKG_VERSION=\" 1.10.10\""}},
        {"an override with a trailing blank",
         [](brox_test::PendingHome& f) { f.env.override_version = "1.10.10 "; },
         "unknown_version",
         {"ZUB_OVERRIDE_PKG_VERSION=\"1.10.10 \""}},
        {"no changelog",
         [](brox_test::PendingHome& f) { std::filesystem::remove(f.home / "CHANGELOG.md"); },
         "pending",
         {"<home>/CHANGELOG.md: No such file or directory"}},
        {"no plugin root",
         [](brox_test::PendingHome& f) { f.env.plugin_root.reset(); },
         "pending",
         {"ZERIRA_PLUGIN_ROOT", "CHANGELOG.md"}},
        // While the notice waits, a perch record with a defect is named, in version-status's
        // words; a perch that is not ready, or whose process is gone, is how perches come and
        // go, and stays unsaid.
        {"the session's perch record an empty file",
         [](brox_test::PendingHome& f) {
             brox_test::write_file(f.home / "broxery/test-brox/info.json", "");
         },
         "waiting",
         {"perch test-brox", "info.json", "at byte 1", "session test-session",
          "1.10.9 -> 1.10.10"}},
        {"the session's perch pid a string",
         [](brox_test::PendingHome& f) {
             brox_test::write_file(f.home / "broxery/test-brox/info.json",
                                   R"({"session_id":"test-session","pid":"123"})");
         },
         "waiting",
         {"perch test-brox", "pid", "session test-session", "1.10.9 -> 1.10.10"}},
        {"the session's perch not ready",
         [](brox_test::PendingHome& f) {
             std::filesystem::remove(f.home / "broxery/test-brox/ready");
         },
         "waiting",
         {}},
        {"the session's perch pid gone",
         [](brox_test::PendingHome& f) {
             brox_test::write_perch(f.home.root(), "test-brox", "test-session",
                                    brox_test::kDeadPid);
         },
         "waiting",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        brox_test::PendingHome f;
        brox_test::write_file(f.sentinel(), R"({"version":"1.10.9"})");
        c.setup(f);
        const std::string zub_home = *f.env.zub_home;
        const bool home_is_file = std::filesystem::is_regular_file(zub_home);

        const HookResult result = f.run();
        EXPECT_EQ(brox_test::outcome(result), c.outcome);
        if (c.names.empty()) {
            EXPECT_TRUE(f.diagnostics.empty()) << f.diagnostics.front();
        } else {
            ASSERT_EQ(f.diagnostics.size(), 1u);
            const std::string said = brox_test::with_placeholders(f.diagnostics[0], f.home.root());
            for (const std::string& named : c.names) {
                EXPECT_NE(said.find(named), std::string::npos) << named << " in " << said;
            }
        }
        if (c.outcome != std::string("pending")) {
            EXPECT_FALSE(traits(result.verdict).writes) << "a verdict whose Stop wrote nothing";
            EXPECT_EQ(f.version_change_rows(), 0);
            if (home_is_file) {
                EXPECT_EQ(brox_test::read_file(zub_home), "someone's notes");
            }
            EXPECT_FALSE(brox_test::entry_exists(zub_home + "/last-seen-version.json.lock"));
        }
    }
}

// Opted out, a Stop writes nothing for the notice, so once the variable goes the next notice
// covers every release since the last one the user heard of; the rest of the hook runs on.
TEST_F(hook_idle, opting_out_writes_nothing_for_the_notice) {
    brox_test::write_perch(home.root(), "test-live", "test-session-live", ::getpid(), "live");
    brox_test::write_perch(home.root(), "test-live-psyche", "test-session-psyche", ::getpid(),
                           "psyche");
    env.notice_off = "1";

    EXPECT_EQ(brox_test::outcome(run()), "off") << "first install";
    EXPECT_FALSE(brox_test::entry_exists(sentinel()));
    brox_test::write_file(sentinel(), R"({"version":"1.10.5"})");
    EXPECT_EQ(brox_test::outcome(run()), "off") << "announcement";
    HookResult live = run("test-session-live");
    EXPECT_EQ(brox_test::outcome(live), "off");
    EXPECT_TRUE(live.echo_commune_started);

    EXPECT_EQ(brox_test::read_file(sentinel()), R"({"version":"1.10.5"})");
    EXPECT_FALSE(brox_test::entry_exists(sentinel_lock_path(home.root())));
    EXPECT_FALSE(brox_test::entry_exists(spool()));
    EXPECT_TRUE(diagnostics.empty());

    env.notice_off.reset();
    EXPECT_EQ(brox_test::outcome(run()), "pending");
    EXPECT_EQ(version_change_rows(), 1);
}

TEST_F(hook_idle, a_second_stop_after_an_announcement_is_quiet) {
    brox_test::write_file(sentinel(), R"({"version":"1.10.5"})");
    EXPECT_EQ(brox_test::outcome(run()), "pending");
    EXPECT_EQ(brox_test::outcome(run()), "up_to_date");
    EXPECT_EQ(version_change_rows(), 1);
}

TEST_F(hook_idle, creates_a_missing_home_on_first_install) {
    env.zub_home = home / "fresh";
    EXPECT_EQ(brox_test::outcome(run()), "first_install");
    EXPECT_EQ(brox_test::read_file(home / "fresh/last-seen-version.json"),
              R"({"version":"1.10.10"})");
}

TEST_F(hook_idle, echo_commune_starts_only_for_a_live_perch_without_announcement) {
    brox_test::write_perch(home.root(), "test-live", "test-session-live", ::getpid(), "live");
    brox_test::write_perch(home.root(), "test-live-psyche", "test-session-psyche", ::getpid(),
                           "psyche");
    const std::string marker = home / "broxery/test-live-psyche/.more-done";

    brox_test::write_file(sentinel(), R"({"version":"1.10.9"})");
    HookResult announced = run("test-session-live");
    EXPECT_EQ(brox_test::outcome(announced), "pending");
    EXPECT_FALSE(announced.echo_commune_started);
    EXPECT_FALSE(brox_test::entry_exists(marker));
    EXPECT_EQ(version_change_rows("test-live"), 1);

    HookResult quiet = run("test-session-live");
    EXPECT_EQ(brox_test::outcome(quiet), "up_to_date");
    EXPECT_TRUE(quiet.echo_commune_started);
    EXPECT_TRUE(brox_test::entry_exists(marker));
    EXPECT_EQ(std::filesystem::status(marker).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // A marker that is there already is left as it is: the commune was started before.
    EXPECT_FALSE(run("test-session-live").echo_commune_started);
    EXPECT_TRUE(diagnostics.empty());

    // A listening perch, or a live one without a psyche sibling, starts nothing.
    EXPECT_FALSE(run("test-session").echo_commune_started);
    std::filesystem::remove_all(home / "broxery/test-live-psyche");
    EXPECT_FALSE(run("test-session-live").echo_commune_started);
    EXPECT_FALSE(brox_test::entry_exists(marker));
}

TEST_F(hook_idle, a_spool_that_is_not_a_database_keeps_the_notice_pending) {
    const std::string garbage = "not a database";
    brox_test::write_file(spool(), garbage);
    brox_test::write_file(sentinel(), R"({"version":"1.10.9"})");
    EXPECT_EQ(brox_test::outcome(run()), "pending/failed");
    // One line naming the notice and the spool; its words are spool_not_a_database.txt's.
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_NE(diagnostics[0].find("1.10.9 -> 1.10.10"), std::string::npos) << diagnostics[0];
    EXPECT_NE(diagnostics[0].find(spool()), std::string::npos) << diagnostics[0];
    EXPECT_EQ(brox_test::read_file(spool()), garbage);
    EXPECT_EQ(brox_test::read_file(sentinel()), R"({"version":"1.10.9"})");

    std::filesystem::remove(spool());
    EXPECT_EQ(brox_test::outcome(run()), "pending");
    EXPECT_EQ(version_change_rows(), 1);
}

TEST_F(hook_idle, a_sentinel_that_cannot_be_replaced_keeps_the_notice_pending) {
    // Stands for a home that takes no new file (read-only, full) while the perch's spool does:
    // a directory where this process writes its next sentinel.
    brox_test::write_file(sentinel(), R"({"version":"1.10.9"})");
    const std::string blocker = sentinel() + ".tmp." + std::to_string(::getpid());
    std::filesystem::create_directory(blocker);
    for (int stop = 0; stop < 2; ++stop) {
        diagnostics.clear();
        EXPECT_EQ(brox_test::outcome(run()), "pending/failed");
        ASSERT_EQ(diagnostics.size(), 1u);
        // The cause's text once, then what to do about it.
        EXPECT_EQ(diagnostics[0],
                  "the version-change notice 1.10.9 -> 1.10.10 stays pending: unlink " + blocker +
                      ": Is a directory; " + blocker + " is a directory: move it aside");
        EXPECT_EQ(version_change_rows(), 0) << "a row per Stop, and the sentinel never moves on";
        EXPECT_EQ(brox_test::read_file(sentinel()), R"({"version":"1.10.9"})");
    }

    std::filesystem::remove(blocker);
    EXPECT_EQ(brox_test::outcome(run()), "pending");
    EXPECT_EQ(version_change_rows(), 1);
}

// Queued behind a holder that waits on a locked spool, each Stop would wait out the spool's
// busy timeout in turn; a Stop that finds the lock taken leaves at once instead.
TEST_F(hook_idle, a_stop_that_finds_the_sentinel_locked_leaves_the_transition_to_the_holder) {
    {
        FileLock holder(sentinel_lock_path(home.root()));
        EXPECT_EQ(brox_test::outcome(run()), "first_install/lock_taken") << "first install";
        EXPECT_FALSE(brox_test::entry_exists(sentinel()));

        brox_test::write_file(sentinel(), R"({"version":"1.10.9"})");
        EXPECT_EQ(brox_test::outcome(run()), "pending/lock_taken") << "announcement";
        EXPECT_EQ(version_change_rows(), 0);
        EXPECT_EQ(brox_test::read_file(sentinel()), R"({"version":"1.10.9"})");
    }
    EXPECT_EQ(brox_test::outcome(run()), "pending");
    EXPECT_EQ(version_change_rows(), 1);
}

TEST_F(hook_idle, concurrent_stops_announce_a_transition_once) {
    brox_test::write_file(sentinel(), R"({"version":"1.10.9"})");
    constexpr int kStops = 8;
    std::vector<std::string> outcomes(kStops);
    std::vector<std::thread> threads;
    for (int i = 0; i < kStops; ++i) {
        threads.emplace_back([&, i] { outcomes[i] = brox_test::outcome(run()); });
    }
    for (std::thread& t : threads) t.join();

    int announced = 0;
    for (const std::string& outcome : outcomes) {
        announced += outcome == "pending";
        EXPECT_TRUE(outcome == "pending" || outcome == "up_to_date" ||
                    outcome == "pending/lock_taken" || outcome == "pending/changed_meanwhile");
    }
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(version_change_rows(), 1);
    EXPECT_EQ(brox_test::read_file(sentinel()), R"({"version":"1.10.10"})");
}

}  // namespace
}  // namespace brox
