/*
 * Checks that the status report foretells what a Stop then does with the same home. A test builds
 * a temporary home, adjusts its sentinel, perches, changelog or environment, calls build_status,
 * and renders that one report as text, as JSON or as both. Where the Stop is run too, it must come
 * after the report, because it changes what the report reads: a pending notice is gone afterwards,
 * and the echo commune's marker may have appeared. The remaining tests pin only the wording,
 * escaping and counts of the report. Homes are made afresh for a test or a table row, so no state
 * passes between them.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "brox/commands/hook_idle.h"
#include "brox/decision/status_report.h"
#include "brox/words/block_text.h"
#include "brox/words/status_text.h"
#include "pending_home.h"
#include "text.h"

namespace brox {
namespace {

namespace fs = std::filesystem;

using brox_test::tree_snapshot;

// version-status and hook-idle judge through the same function: for every situation the
// report's verdict is what the Stop then carries out, under one name in the text, the JSON and
// the Stop's result; and the report itself changes nothing.
TEST(version_status, verdict_matches_what_the_stop_then_does) {
    // A row prepares a home through sentinel and adjust, asks about one session, and gives a
    // single expected verdict name that is held against both the JSON and the outcome of the Stop.
    struct Case {
        const char* name;
        const char* sentinel;  // nullptr: none
        void (*adjust)(brox_test::PendingHome& home);
        const char* session;
        const char* verdict;
        const char* line;  // the start of the first line
    };
    // A lambda without captures converts to the plain function pointer in Case::adjust, so the
    // setups written inside the rows must not capture anything either.
    auto keep = [](brox_test::PendingHome&) {};
    // The rows rest on what PendingHome starts with: installed version 1.10.10 and a ready perch
    // test-brox for test-session. From 1.10.5 the releases 1.10.6 to 1.10.10 are new, hence "5
    // releases"; from 1.10.9 only one is. The opt-out row sets its variable to "0" and still
    // expects off, because being set is what counts, not the value.
    const Case cases[] = {
        {"pending", R"({"version":"1.10.5"})", keep, "test-session", "pending",
         "pending: 1.10.5 -> 1.10.10 (5 releases); the next Stop of session test-session "
         "announces it into perch test-brox"},
        {"waiting for a perch", R"({"version":"1.10.9"})", keep, "other-session", "waiting",
         "waiting: no ready perch with a running pid names session other-session; the notice "
         "1.10.9 -> 1.10.10 (1 release) stays pending; the ready perches with a running pid hold "
         "session test-session"},
        {"up to date", R"({"version":"1.10.10"})", keep, "test-session", "up_to_date",
         "up to date (1.10.10)"},
        {"first install", nullptr, keep, "test-session", "first_install",
         "first install: the next Stop records 1.10.10 without a notice"},
        {"malformed sentinel", "{", keep, "test-session", "first_install",
         "malformed sentinel, treated as a first install: "},
        {"downgrade", R"({"version":"2.0.0"})", keep, "test-session", "downgrade",
         "downgrade: last seen 2.0.0 is newer than installed 1.10.10; nothing is announced"},
        {"opted out", R"({"version":"1.10.5"})",
         [](brox_test::PendingHome& h) { h.env.notice_off = "0"; }, "test-session", "off",
         "off: ZUB_NO_VERSION_NOTICE is set (to \"0\"); a Stop writes nothing for the notice"},
        {"guarded", R"({"version":"1.10.5"})",
         [](brox_test::PendingHome& h) { h.env.echo_commune = ""; }, "test-session", "guarded",
         "guarded: BROX_ECHO_COMMUNE is set (to \"\"); a Stop"},
        {"a relative home", R"({"version":"1.10.5"})",
         [](brox_test::PendingHome& h) { h.env.zub_home = "relhome"; }, "test-session",
         "home_unusable", "home unusable: ZUB_HOME=\"relhome\" is a relative path"},
        {"unknown version", R"({"version":"1.10.5"})",
         [](brox_test::PendingHome& h) { h.env.override_version = "v1.10.10"; }, "test-session",
         "unknown_version",
         "unknown version: ZUB_OVERRIDE_PKG_VERSION=\"v1.10.10\" is not a semantic version"},
        {"unreadable sentinel", nullptr,
         [](brox_test::PendingHome& h) { fs::create_directory(h.sentinel()); }, "test-session",
         "unreadable", "unreadable: the sentinel "},
        {"home a file", R"({"version":"1.10.5"})",
         [](brox_test::PendingHome& h) {
             // The bad home lies inside the sandbox, so the snapshots taken below cover it too.
             // The sentinel written earlier is behind the installed version, yet the unusable home
             // decides the verdict.
             h.env.zub_home = h.home / "a-file";
             brox_test::write_file(*h.env.zub_home, "");
         },
         "test-session", "home_unusable", "home unusable: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        brox_test::PendingHome h;
        // Written before adjust runs. The unreadable row passes nullptr because its adjust makes a
        // directory at this very path, which could not be created over an existing file.
        if (c.sentinel != nullptr) brox_test::write_file(h.sentinel(), c.sentinel);
        c.adjust(h);
        // Taken after the setup, so that only changes made by the report itself can show up as a
        // difference.
        const std::string before = tree_snapshot(h.home.root());

        // Must precede run_hook_idle: the Stop may record the installed version in the sentinel,
        // and a report built afterwards would judge another situation.
        StatusReport report = build_status(h.env, std::string(c.session));
        const std::string text = render_status_text(report);
        const auto json = nlohmann::json::parse(render_status_json(report));

        // Compared after both renderings and before the Stop, so building and rendering are
        // covered while the Stop's own writes are not.
        EXPECT_EQ(tree_snapshot(h.home.root()), before) << "the report changed the home";
        // Only the start is compared, since some first lines go on with details the row leaves
        // out, such as a path. The next check compares the whole first line with verdict_line.
        EXPECT_TRUE(text.starts_with(c.line)) << text;
        EXPECT_EQ(text.substr(0, text.find('\n')), verdict_line(report.here));
        EXPECT_EQ(json["verdict"], c.verdict);
        EXPECT_EQ(json["summary"], verdict_line(report.here));
        // The JSON says why a sentinel is no sentinel, or cannot be read; nothing for one that
        // is missing or valid.
        const nlohmann::json& error = json["sentinel"]["error"];
        const std::string state = json["sentinel"]["state"];
        // Checks both directions at once: a malformed or unreadable state must come with a string,
        // and any other state must not.
        EXPECT_EQ(error.is_string(), state == "malformed" || state == "unreadable") << error;
        if (state == "malformed") {
            EXPECT_EQ(error, "it is not a JSON object; it held \"{\"");
        }

        Diagnostics diagnostics;
        // The Stop runs on the home the report has just judged, and outcome gives its result as a
        // name comparable with the verdict.
        EXPECT_EQ(brox_test::outcome(
                      run_hook_idle(HookInput{c.session, false, {}, {}}, h.env, diagnostics)),
                  c.verdict);
    }
}

// The perches made here differ in why they are passed over, and PendingHome's own test-brox
// remains the one that serves the session.
TEST(version_status, explains_the_perches_it_passed_over) {
    brox_test::PendingHome h;
    brox_test::write_file(h.sentinel(), R"({"version":"1.10.9"})");
    brox_test::write_perch(h.home.root(), "a-dead", "test-session", brox_test::kDeadPid);
    // The test's own pid is certain to be running, so once the ready file is removed below, that
    // is the only reason left for passing this perch over.
    brox_test::write_perch(h.home.root(), "a-not-ready", "test-session", ::getpid());
    fs::remove(h.home / "broxery/a-not-ready/ready");
    fs::create_directory(h.home / "broxery/a-broken");
    // A usable perch of another session: it counts towards the total, but must not be listed when
    // the report is about test-session.
    brox_test::write_perch(h.home.root(), "other", "other-session", ::getpid());

    const std::string text = render_status_text(build_status(h.env, std::string("test-session")));
    // The five perches are test-brox, a-dead, a-not-ready, a-broken and other. Lines holding the
    // test's own pid are split around it, because it differs from run to run. The pieces are
    // searched for separately, so their order is not checked.
    for (const char* line : {
             "perches: 5 in ",
             "  a-broken — passed over: no info.json\n",
             "  a-dead: session test-session, pid 2147483647 — passed over: pid 2147483647 is "
             "not running\n",
             "  a-not-ready: session test-session, pid ",
             " — passed over: no ready file\n",
             " — the session's perch\n",
             "changelog: ",
             "1 release after 1.10.9 up to 1.10.10; 1.10.9 dated 2026-05-15, 1.10.10 dated "
             "2026-05-16\n",
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
    }
    // Searches the whole text, so the other session may not be mentioned in the verdict or the
    // changelog lines either.
    EXPECT_EQ(text.find("other-session"), std::string::npos) << "another session's perch listed";

    // Without a session, every perch, with its session or why it was passed over.
    const std::string all = render_status_text(build_status(h.env, std::nullopt));
    // The verdict is waiting even though test-brox is ready and running, because without a session
    // there is nothing to match a perch against.
    EXPECT_TRUE(all.starts_with("waiting: no session given")) << all;
    EXPECT_NE(all.find("  other: session other-session, pid "), std::string::npos) << all;
    EXPECT_NE(all.find("  test-brox: session test-session, pid "), std::string::npos) << all;
    EXPECT_NE(all.find("  a-dead: session test-session, pid 2147483647 — passed over: "),
              std::string::npos)
        << all;
}

// A perch that was passed over says which defect kept it out, each in its own words; the
// JSON says the same. A -psyche sibling is no perch of its own: neither listed nor counted.
TEST(version_status, names_each_perch_defect) {
    // The record is a std::string because some rows are put together at run time. The two markers
    // in angle brackets are never written to a file; the loop below acts on them.
    struct Case {
        const char* id;
        std::string record;  // info.json; "<dir>": a directory; "<none>": no file
        const char* says;
    };
    const std::string session = R"("session_id":"test-session")";
    // Rows aim at one defect apiece and leave the rest of the record in order where they can. In
    // g-too-large the session and pid are good and the JSON is valid, but the 65536 filler
    // characters alone fill 64 KiB, so the surrounding fields push the file over the limit.
    const Case cases[] = {
        {"a-trailing-comma", "{" + session + R"(,"pid":1,})", "info.json is not JSON: at byte "},
        {"b-empty", "", "info.json is not JSON: at byte 1, "},
        {"c-an-array", "[]", "info.json is JSON, but not an object"},
        {"d-no-session", R"({"pid":1})", "info.json has no string session_id"},
        {"e-no-pid", "{" + session + "}", "info.json has no pid"},
        {"f-pid-a-string", "{" + session + R"(,"pid":"1"})", "info.json's pid is not an integer"},
        {"g-too-large", "{" + session + R"(,"pid":1,"x":")" + std::string(64 * 1024, 'x') + "\"}",
         "info.json is larger than 64 KiB"},
        {"h-a-directory", "<dir>", "info.json is not a regular file"},
        {"i-no-record", "<none>", "no info.json"},
    };
    brox_test::PendingHome h;
    brox_test::write_file(h.sentinel(), R"({"version":"1.10.9"})");
    for (const Case& c : cases) {
        const fs::path dir = fs::path(h.home / "broxery") / c.id;
        fs::create_directories(dir);
        // Every row gets a ready file, so a missing one cannot be the reason reported in place of
        // the defect in info.json.
        brox_test::write_file(dir / "ready", "");
        if (c.record == "<dir>") {
            fs::create_directory(dir / "info.json");
        } else if (c.record != "<none>") {
            // The b-empty row comes here as well and gets a file with no content, which must be
            // told apart from i-no-record, where no file exists.
            brox_test::write_file(dir / "info.json", c.record);
        }
    }
    // The echo commune's sibling of test-brox, and a live perch whose pid is gone.
    brox_test::write_perch(h.home.root(), "test-brox-psyche", "test-session-psyche", ::getpid(),
                           "psyche");
    // Its mode is live but its pid is not running, so the two properties can be checked apart in
    // the JSON below.
    brox_test::write_perch(h.home.root(), "z-gone", "test-session", brox_test::kDeadPid, "live");

    const StatusReport report = build_status(h.env, std::string("test-session"));
    const std::string text = render_status_text(report);
    const auto json = nlohmann::json::parse(render_status_json(report));
    for (const Case& c : cases) {
        EXPECT_NE(text.find(fmt::format("  {} — passed over: {}", c.id, c.says)), std::string::npos)
            << c.id << "\n"
            << text;
    }
    EXPECT_EQ(text.find("test-brox-psyche"), std::string::npos) << text;
    // Nine rows, PendingHome's test-brox and z-gone make 11; counting the -psyche sibling would
    // give 12. A new row in the table raises this number and the JSON one below.
    EXPECT_NE(text.find("perches: 11 in "), std::string::npos) << text;
    EXPECT_EQ(json["perches"]["scanned"], 11);

    // "live" is the mode, "running" the pid: a live perch whose pid is gone is both told.
    const auto& listed = json["perches"]["listed"];
    // Found by id, so the test does not depend on the order in which perches are listed.
    const auto gone = std::find_if(listed.begin(), listed.end(),
                                   [](const auto& item) { return item["id"] == "z-gone"; });
    // Must be an ASSERT: the checks below dereference the iterator, which is not allowed for the
    // end of the list.
    ASSERT_NE(gone, listed.end());
    EXPECT_EQ((*gone)["live"], true);
    EXPECT_EQ((*gone)["running"], false);
    EXPECT_EQ((*gone)["usable"], false);
    EXPECT_EQ((*gone)["problem"], "pid 2147483647 is not running");
}

// Where the changelog cannot answer, version-status says so in the sentence the Stop writes to
// stderr: in the text's "changelog:" line and in the JSON's transition.changelog_problem.
TEST(version_status, says_what_the_changelog_lacks_as_the_stop_does) {
    struct Case {
        const char* name;
        const char* sentinel_version;
        const char* changelog;  // nullptr: the six-entry one
        // The whole sentence, "<home>" for the home's path; nullptr: the changelog answers in
        // full.
        const char* says;
    };
    // The unchanged changelog lists 1.10.5 to 1.10.10. A last seen version of 1.10.4 is not among
    // them, so all six entries are newer and the notice says 6 releases with no old date. With no
    // readable entry at all the count is still 1, never 0.
    const Case cases[] = {
        {"both listed", "1.10.5", nullptr, nullptr},
        {"no release heading", "1.10.5", "# Changelog\n\nSoon.\n",
         "<home>/CHANGELOG.md lists no release brox can read; the notice says 1 release and "
         "unknown dates"},
        {"the installed version missing", "1.10.5",
         "## [1.10.9] - 2026-05-15\n## [1.10.5] - 2026-05-11\n",
         "<home>/CHANGELOG.md lists no release of the installed version 1.10.10; the notice says 2 "
         "releases and an unknown new date"},
        {"the last seen version missing", "1.10.4", nullptr,
         "<home>/CHANGELOG.md lists no release of the last seen version 1.10.4; the notice says 6 "
         "releases and an unknown old date"},
        {"no changelog", "1.10.5", "",
         "<home>/CHANGELOG.md: No such file or directory; the notice says 1 release and unknown "
         "dates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        brox_test::PendingHome h;
        brox_test::write_file(h.sentinel(),
                              std::string(R"({"version":")") + c.sentinel_version + R"("})");
        // The null test has to come first, as the second condition dereferences the pointer. The
        // field thus has three meanings: null keeps the changelog, an empty string removes the
        // file, and other text replaces it.
        if (c.changelog != nullptr && *c.changelog == '\0') {
            fs::remove(h.home / "CHANGELOG.md");
        } else if (c.changelog != nullptr) {
            brox_test::write_file(h.home / "CHANGELOG.md", c.changelog);
        }

        // Built while the notice is still pending; after the Stop below there would be no
        // transition whose changelog problem could be compared.
        const StatusReport report = build_status(h.env, std::string("test-session"));
        const std::string text = render_status_text(report);
        const auto json = nlohmann::json::parse(render_status_json(report));
        const nlohmann::json& problem = json["transition"]["changelog_problem"];
        Diagnostics diagnostics;
        // A lacking changelog must not hold the notice back: the outcome is pending in every row.
        // A failure here ends the whole test, not just the row.
        ASSERT_EQ(brox_test::outcome(
                      run_hook_idle(HookInput{"test-session", false, {}, {}}, h.env, diagnostics)),
                  "pending");

        if (c.says == nullptr) {
            EXPECT_TRUE(problem.is_null()) << problem;
            // The streamed message is evaluated only when the check fails, so front() is never
            // called on an empty list.
            EXPECT_TRUE(diagnostics.empty()) << diagnostics.front();
            continue;
        }
        ASSERT_TRUE(problem.is_string()) << problem;
        const std::string sentence = problem;
        // The sandbox path differs from run to run, so it is turned back into "<home>" before the
        // comparison. The checks below use the sentence with its real path.
        EXPECT_EQ(brox_test::with_placeholders(sentence, h.home.root()), c.says);
        // The line breaks on both sides make this a match of a whole line, so nothing may follow
        // the sentence.
        EXPECT_NE(text.find("\nchangelog: " + sentence + "\n"), std::string::npos) << text;
        // Equality with a one-element list also proves that the Stop reported this sentence once
        // and nothing else.
        EXPECT_EQ(diagnostics, Diagnostics{sentence});
    }
}

// The block the report shows is the one the Stop then enqueues, byte for byte.
TEST(version_status, block_is_the_one_the_stop_enqueues) {
    brox_test::PendingHome h;
    brox_test::write_file(h.sentinel(), R"({"version":"1.10.5"})");
    // Taken before the Stop runs, since the last check of this test shows that no notice is left
    // afterwards.
    const std::optional<Notice> notice =
        build_status(h.env, std::string("test-session")).here.decision.notice;
    // The notice is dereferenced on the next line, so the test has to end here if there is none.
    ASSERT_TRUE(notice);
    const std::string shown = block_text(*notice);

    Diagnostics diagnostics;
    ASSERT_EQ(brox_test::outcome(
                  run_hook_idle(HookInput{"test-session", false, {}, {}}, h.env, diagnostics)),
              "pending");
    sqlite3* db = nullptr;
    // Read-only mode does not create a database, so a spool the Stop failed to write makes the
    // open fail instead of yielding an empty file.
    ASSERT_EQ(sqlite3_open_v2((h.home / "broxery/test-brox/spool.db").c_str(), &db,
                              SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT body FROM messages", -1, &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // SQLite owns the returned text and frees it when the statement is finalized, so it is copied
    // into a string first. The statement in turn is finalized before the close, which would
    // otherwise refuse with a busy error.
    const std::string enqueued(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    EXPECT_EQ(shown, enqueued);

    // The Stop has announced the transition, so a second report on the same home must no longer
    // carry a notice.
    EXPECT_FALSE(build_status(h.env, std::string("test-session")).here.decision.notice)
        << "nothing pending";
}

}  // namespace
}  // namespace brox

namespace brox {
namespace {

// version-status tells what the Stop does about the echo commune as well, in the text and the
// JSON, and the Stop then does just that.
TEST(version_status, tells_whether_the_stop_starts_the_echo_commune) {
    // The starts field is what the Stop must actually do, and plan is what the report says
    // beforehand; the loop checks them separately.
    struct Case {
        const char* name;
        const char* sentinel;
        void (*adjust)(brox_test::PendingHome& home);
        const char* line;  // the text's "echo commune:" line, after the perch's directory
        const char* plan;  // in the JSON
        bool starts;
    };
    // Sets up what a start needs: test-brox in live mode with a running pid, and its -psyche
    // directory beside it.
    auto live = [](brox_test::PendingHome& h) {
        brox_test::write_perch(h.home.root(), "test-brox", "test-session", ::getpid(), "live");
        fs::create_directory(h.home / "broxery/test-brox-psyche");
    };
    // The rows start from the live setup and change one condition. The first and third differ only
    // in the sentinel: at 1.10.10 nothing is pending and the commune starts, while at 1.10.9 the
    // notice takes that Stop and the commune is left out.
    const Case cases[] = {
        {"a live perch, up to date", R"({"version":"1.10.10"})", live,
         "echo commune: the next Stop starts it, creating ", "starts", true},
        {"started already", R"({"version":"1.10.10"})",
         [](brox_test::PendingHome& h) {
             brox_test::write_perch(h.home.root(), "test-brox", "test-session", ::getpid(), "live");
             fs::create_directory(h.home / "broxery/test-brox-psyche");
             // A dangling link counts as there: the Stop's exclusive create meets it.
             fs::create_symlink(h.home / "nowhere", h.home / "broxery/test-brox-psyche/.more-done");
         },
         "echo commune: started already (", "started_already", false},
        {"the notice goes out first", R"({"version":"1.10.9"})", live,
         "echo commune: not started by the Stop that announces", "notice_first", false},
        {"not live", R"({"version":"1.10.10"})", [](brox_test::PendingHome&) {},
         "echo commune: none, as perch test-brox is not live", "not_live", false},
        {"no psyche directory", R"({"version":"1.10.10"})",
         [](brox_test::PendingHome& h) {
             // Live mode without the -psyche directory, to show that the mode alone is not enough
             // for a start.
             brox_test::write_perch(h.home.root(), "test-brox", "test-session", ::getpid(), "live");
         },
         "echo commune: none, as perch test-brox has no directory ", "no_psyche", false},
        {"guarded", R"({"version":"1.10.10"})",
         [](brox_test::PendingHome& h) {
             brox_test::write_perch(h.home.root(), "test-brox", "test-session", ::getpid(), "live");
             fs::create_directory(h.home / "broxery/test-brox-psyche");
             // The perch and its directory would allow a start, so this variable is the only thing
             // that prevents it.
             h.env.echo_commune = "1";
         },
         "echo commune: a guarded Stop starts none", "guarded", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        brox_test::PendingHome h;
        brox_test::write_file(h.sentinel(), c.sentinel);
        c.adjust(h);
        const StatusReport report = build_status(h.env, std::string("test-session"));
        const std::string text = render_status_text(report);
        // The leading line break ties the match to the start of a line and also means that it
        // cannot be the verdict line.
        EXPECT_NE(text.find("\n" + std::string(c.line)), std::string::npos) << text;
        const auto json = nlohmann::json::parse(render_status_json(report));
        EXPECT_EQ(json["echo_commune"]["plan"], c.plan);

        // symlink_status looks at the link itself, whereas fs::exists on the path would follow the
        // dangling link and report nothing there. The value is read before the Stop, which may
        // create the marker.
        const bool there_before =
            fs::exists(fs::symlink_status(h.home / "broxery/test-brox-psyche/.more-done"));
        EXPECT_EQ(json["echo_commune"]["marker_exists"], there_before);
        EXPECT_EQ(h.run().echo_commune_started, c.starts);
        // The marker is there afterwards if the Stop started the commune or if it was there
        // before. For "started already" that is false || true, so it must remain; for "not live"
        // both are false, so none may appear.
        EXPECT_EQ(fs::exists(fs::symlink_status(h.home / "broxery/test-brox-psyche/.more-done")),
                  c.starts || there_before);
    }
}

}  // namespace
}  // namespace brox

namespace brox {
namespace {

// Sessions and ids come from other programs' files: a line break or an escape sequence in them
// is printed escaped, so that the verdict stays the first line and nothing reaches the
// terminal raw.
TEST(version_status, prints_sessions_and_ids_escaped) {
    brox_test::PendingHome h;
    brox_test::write_file(h.sentinel(), R"({"version":"1.10.9"})");
    // The id holds an escape and a bell character, and the session a line break and an escape, so
    // both printed fields are put to the test.
    brox_test::write_perch(h.home.root(), "evil\x1b]0;id\x07", "s\n\x1b[2Jsession", ::getpid());

    // No session is given, so that all perches are listed, including this one, whose session the
    // test would otherwise have to name.
    const std::string text = render_status_text(build_status(h.env, std::nullopt));
    EXPECT_TRUE(text.starts_with("waiting: no session given; ")) << text;
    // The length is given explicitly, and the search looks for any one of the three characters:
    // escape, bell or carriage return.
    EXPECT_EQ(text.find_first_of(std::string("\x1b\x07\r", 3)), std::string::npos) << text;
    EXPECT_NE(text.find("session s\\n\\x1b[2Jsession"), std::string::npos) << text;
    EXPECT_NE(text.find("  evil\\x1b]0;id\\x07: session s\\n\\x1b[2Jsession, pid "),
              std::string::npos)
        << text;
    // Every line is one the report means to print: none begins inside a session.
    std::size_t lines = 0;
    // The comparison yields 0 or 1, so the sum is the number of line breaks in the text.
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(text.find("\nsession\n"), std::string::npos);
    // An unescaped line break in the session would raise the count above 13. A line added to the
    // report on purpose changes this number too.
    EXPECT_EQ(lines, 13u) << text;
}

}  // namespace
}  // namespace brox

namespace brox {
namespace {

// The installed version's source, in the text and the JSON: the override, or the build.
TEST(version_status, names_where_the_installed_version_comes_from) {
    // PendingHome sets the version override to 1.10.10, which is why the first half expects the
    // variable's name as the source.
    brox_test::PendingHome h;
    brox_test::write_file(h.sentinel(), R"({"version":"1.10.10"})");
    StatusReport report = build_status(h.env, std::string("test-session"));
    EXPECT_NE(render_status_text(report).find("\ninstalled: 1.10.10 (ZUB_OVERRIDE_PKG_VERSION)\n"),
              std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(render_status_json(report))["installed"]["source"],
              "ZUB_OVERRIDE_PKG_VERSION");

    // With the override gone the version comes from the build. The expected text below takes it
    // from compiled_version(), so the test holds whatever version is built in.
    h.env.override_version.reset();
    report = build_status(h.env, std::string("test-session"));
    EXPECT_NE(render_status_text(report).find("\ninstalled: " + compiled_version().text() +
                                              " (built in)\n"),
              std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(render_status_json(report))["installed"]["source"], "build");
}

}  // namespace
}  // namespace brox
