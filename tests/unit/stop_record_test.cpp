#include "brox/home/stop_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "brox/decision/status_report.h"
#include "brox/words/problem_text.h"
#include "brox/words/status_text.h"
#include "pending_home.h"
#include "text.h"

namespace brox {
namespace {

namespace fs = std::filesystem;

// Each verdict leaves the record it promises: the Stops that decided something from the host's
// setup (the opt-out included) or met something in the way record what they did and said; the
// fast path, a downgrade and the guards keep none.
TEST(stop_record, each_verdict_records_what_the_stop_did) {
    struct Case {
        const char* name;
        const char* sentinel;  // nullptr: none
        void (*adjust)(brox_test::PendingHome& home);
        const char* session;
        const char* verdict;  // nullptr: no record
        const char* did;
        // What the one recorded stderr line names, "<home>" for the home; nullptr: no line. The
        // line is the Stop's, whose words the transcripts hold.
        const char* said;
    };
    auto keep = [](brox_test::PendingHome&) {};
    const Case cases[] = {
        {"announces", R"({"version":"1.10.9"})", keep, "test-session", "pending",
         "announced 1.10.9 -> 1.10.10 into perch test-brox", nullptr},
        {"first install", nullptr, keep, "test-session", "first_install",
         "recorded 1.10.10 as on a first install, without a notice", nullptr},
        {"waits for a perch", R"({"version":"1.10.9"})", keep, "other-session", "waiting",
         "kept the notice 1.10.9 -> 1.10.10 pending: no ready perch with a running pid names "
         "the session",
         nullptr},
        {"unknown version", R"({"version":"1.10.9"})",
         [](brox_test::PendingHome& h) { h.env.override_version = "v1.10.10"; }, "test-session",
         "unknown_version", "nothing: the installed version is unknown",
         "ZUB_OVERRIDE_PKG_VERSION=\"v1.10.10\""},
        {"unreadable sentinel", nullptr,
         [](brox_test::PendingHome& h) { fs::create_directory(h.sentinel()); }, "test-session",
         "unreadable", "nothing: the sentinel could not be used", "<home>/last-seen-version.json"},
        {"a failed announcement", R"({"version":"1.10.9"})",
         [](brox_test::PendingHome& h) { fs::create_directory(h.spool()); }, "test-session",
         "pending",
         "could not announce 1.10.9 -> 1.10.10 into perch test-brox; the notice stays pending",
         "<home>/broxery/test-brox/spool.db"},
        {"up to date", R"({"version":"1.10.10"})", keep, "test-session", nullptr, nullptr, nullptr},
        {"downgrade", R"({"version":"2.0.0"})", keep, "test-session", nullptr, nullptr, nullptr},
        {"opted out", R"({"version":"1.10.9"})",
         [](brox_test::PendingHome& h) { h.env.notice_off = "1"; }, "test-session", "off",
         "nothing", nullptr},
        // The installed version is decided before the home; without a usable home there is
        // nowhere to keep a record.
        {"unknown version, no home", R"({"version":"1.10.9"})",
         [](brox_test::PendingHome& h) {
             h.env.override_version = "v1.10.10";
             h.env.zub_home = "relative";
         },
         "test-session", nullptr, nullptr, nullptr},
        {"guarded", R"({"version":"1.10.9"})",
         [](brox_test::PendingHome& h) { h.env.echo_commune = "1"; }, "test-session", nullptr,
         nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        brox_test::PendingHome h;
        if (c.sentinel != nullptr) brox_test::write_file(h.sentinel(), c.sentinel);
        c.adjust(h);
        h.run(c.session);

        const StopRecordRead read = read_stop_record(h.home.root());
        if (c.verdict == nullptr) {
            EXPECT_EQ(read.state, StopRecordState::missing) << read.record.verdict;
            EXPECT_FALSE(brox_test::entry_exists(h.home / "last-stop.json"));
            EXPECT_FALSE(brox_test::entry_exists("relative/last-stop.json"));
            continue;
        }
        ASSERT_EQ(read.state, StopRecordState::ok) << stop_record_problem_text(read);
        const StopRecord& record = read.record;
        EXPECT_EQ(record.verdict, c.verdict);
        EXPECT_EQ(record.did, c.did);
        EXPECT_EQ(record.session, c.session);
        EXPECT_EQ(record.home, h.home.root());
        EXPECT_LE(std::abs(record.time - std::time(nullptr)), 60);
        EXPECT_EQ(record.installed, h.env.override_version == "1.10.10"
                                        ? std::optional<std::string>("1.10.10")
                                        : std::nullopt);
        EXPECT_EQ(record.settings.front().name, "ZERIRA_PLUGIN_ROOT");
        EXPECT_EQ(record.settings.front().value, h.env.plugin_root);
        if (c.said == nullptr) {
            EXPECT_TRUE(record.stderr_lines.empty()) << record.stderr_lines.front();
        } else {
            ASSERT_EQ(record.stderr_lines, h.diagnostics);
            ASSERT_EQ(record.stderr_lines.size(), 1u);
            EXPECT_NE(
                brox_test::with_placeholders(record.stderr_lines[0], h.home.root()).find(c.said),
                std::string::npos)
                << record.stderr_lines[0];
        }
        EXPECT_EQ(fs::status(h.home / "last-stop.json").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
    }
}

// A Stop whose record would say what the file says already only marks its time on the file: the
// opt-out Stop, which comes at every Stop, costs no rewrite; the record read back has the later
// time.
TEST(stop_record, the_same_record_again_only_marks_its_time) {
    brox_test::Sandbox home;
    StopRecord record;
    record.time = 1000000000;
    record.brox_version = "1.10.10";
    record.session = "s";
    record.home = home.root();
    record.verdict = "off";
    record.did = "nothing";
    EXPECT_EQ(write_stop_record(home.root(), record), Kept::written);
    const std::optional<std::string> first = brox_test::read_file(home / "last-stop.json");
    record.time += 60;
    EXPECT_EQ(write_stop_record(home.root(), record), Kept::marked);
    EXPECT_EQ(brox_test::read_file(home / "last-stop.json"), first) << "rewritten";
    const StopRecordRead read = read_stop_record(home.root());
    ASSERT_EQ(read.state, StopRecordState::ok);
    EXPECT_GT(read.record.time, 1000000000) << "the mark's time is the record's";

    record.did = "something else";
    EXPECT_EQ(write_stop_record(home.root(), record), Kept::written);

    GuardedStop mark{1000000000, "1.10.10", "s", "BROX_ECHO_COMMUNE", "1"};
    EXPECT_EQ(write_guarded_stop(home.root(), mark), Kept::written);
    mark.time += 60;
    EXPECT_EQ(write_guarded_stop(home.root(), mark), Kept::marked);
    mark.session = "t";
    EXPECT_EQ(write_guarded_stop(home.root(), mark), Kept::written);
    EXPECT_EQ(read_guarded_stop(home.root()).record.session, "t");
}

// A Stop whose record would be huge (a session of 100 KB, long lines) keeps it to a few KiB.
TEST(stop_record, stays_a_few_kib) {
    brox_test::PendingHome h;
    brox_test::write_file(h.sentinel(), R"({"version":"1.10.9"})");
    h.env.plugin_root = "/" + std::string(10000, 'p');
    h.run(std::string(100000, 's'));
    const auto size = fs::file_size(h.home / "last-stop.json");
    EXPECT_LE(size, kMaxWrittenStopRecordBytes);
    const StopRecordRead read = read_stop_record(h.home.root());
    ASSERT_EQ(read.state, StopRecordState::ok) << stop_record_problem_text(read);
    EXPECT_TRUE(read.record.session.ends_with("...")) << read.record.session.size();
    EXPECT_EQ(read.record.session.size(), 256u) << "a session is kept to 256 bytes";
}

// Control characters take six bytes each in JSON: a record of settings, a session and lines
// full of them is still one that the next Stop and version-status read as brox's own.
TEST(stop_record, full_of_control_characters_stays_readable) {
    brox_test::PendingHome h;
    const std::string controls(10000, '\x01');
    h.env.plugin_root = "/" + controls;
    h.env.override_version = controls;
    h.env.user_directory = "/" + controls;
    h.run(controls);
    const auto size = fs::file_size(h.home / "last-stop.json");
    EXPECT_LE(size, kMaxWrittenStopRecordBytes);
    const StopRecordRead read = read_stop_record(h.home.root());
    ASSERT_EQ(read.state, StopRecordState::ok)
        << stop_record_problem_text(read) << ", " << size << " bytes";
    h.run(controls);
    EXPECT_EQ(read_stop_record(h.home.root()).state, StopRecordState::ok);
}

// version-status made in another environment than the host's names each setting that differs;
// its first line is what a Stop of the session decides with the host's settings, which is what
// the host's Stops will do, and its second what a Stop in this environment would.
TEST(stop_record, version_status_names_where_its_environment_differs_from_the_hosts) {
    brox_test::PendingHome h;
    brox_test::write_file(h.sentinel(), R"({"version":"1.10.5"})");
    h.run("other-session");  // waits, and records the host's settings

    Environment shell = h.env;
    shell.plugin_root.reset();
    shell.notice_off = "1";
    const StatusReport report = build_status(shell, std::string("test-session"));
    const std::string text = render_status_text(report);
    const std::string first = text.substr(0, text.find('\n'));
    EXPECT_EQ(first,
              "pending: 1.10.5 -> 1.10.10 (5 releases); the next Stop of session test-session "
              "announces it into perch test-brox")
        << text;
    for (const char* line : {
             "\nthat is the host's next Stop, judged with its settings (its last Stop had other "
             "ZERIRA_PLUGIN_ROOT, ZUB_NO_VERSION_NOTICE); a Stop in this environment: off: "
             "ZUB_NO_VERSION_NOTICE is set (to \"1\"); a Stop writes nothing for the notice\n",
             "\nlast Stop: ",
             " session other-session: waiting: kept the notice 1.10.5 -> 1.10.10 pending",
             "\n  ZUB_NO_VERSION_NOTICE: the host's Stop had unset, here \"1\"\n",
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
    }
    EXPECT_NE(text.find("\n  ZERIRA_PLUGIN_ROOT: the host's Stop had \"" + *h.env.plugin_root +
                        "\", here unset\n"),
              std::string::npos)
        << text;
    ASSERT_TRUE(report.host);
    EXPECT_EQ(report.host->decision.verdict, Verdict::pending);

    // In the host's own environment there is nothing to name.
    const StatusReport same = build_status(h.env, std::string("test-session"));
    EXPECT_TRUE(same.differences.empty());
    EXPECT_FALSE(same.host);
    EXPECT_NE(render_status_text(same).find("\n  settings: as here\n"), std::string::npos);
}

// version-status shows the record whole, in its text and its JSON: what the Stop did and said,
// and, for a shell that differs from the host, each setting both ways (unset is null, set to
// nothing is "").
TEST(stop_record, version_status_shows_the_record_in_text_and_json) {
    brox_test::PendingHome h;
    brox_test::write_file(h.sentinel(), R"({"version":"1.10.9"})");
    h.env.override_version = "v1.10.10";
    h.run("host-session");
    ASSERT_EQ(h.diagnostics.size(), 1u);

    Environment shell = h.env;
    shell.override_version.reset();
    shell.echo_commune = "";
    const StatusReport report = build_status(shell, std::string("test-session"));
    const std::string text = render_status_text(report);
    EXPECT_NE(text.find(" session host-session: unknown_version: nothing: the installed version "
                        "is unknown\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n  it said: " + h.diagnostics[0] + "\n"), std::string::npos) << text;

    const auto json = nlohmann::json::parse(render_status_json(report));
    const auto& last = json["last_stop"];
    EXPECT_EQ(last["state"], "ok");
    EXPECT_EQ(last["session"], "host-session");
    EXPECT_EQ(last["verdict"], "unknown_version");
    EXPECT_EQ(last["did"], "nothing: the installed version is unknown");
    EXPECT_EQ(last["stderr"], nlohmann::json::array({h.diagnostics[0]}));
    EXPECT_EQ(last["settings"]["ZUB_OVERRIDE_PKG_VERSION"], "v1.10.10");
    EXPECT_EQ(last["settings"]["BROX_ECHO_COMMUNE"], nullptr);
    EXPECT_EQ(json["host"]["differences"], nlohmann::json::parse(R"([
                  {"setting": "ZUB_OVERRIDE_PKG_VERSION", "host": "v1.10.10", "here": null},
                  {"setting": "BROX_ECHO_COMMUNE", "host": null, "here": ""}])"));
    EXPECT_EQ(json["host"]["verdict"], "unknown_version");

    const auto same = nlohmann::json::parse(render_status_json(build_status(h.env, {})));
    EXPECT_EQ(same["host"]["differences"], nlohmann::json::array());
    EXPECT_EQ(same["host"]["verdict"], nullptr);
}

// A record brox cannot read as its own is reported by version-status; a Stop leaves a file that
// is no record of brox's as it is, says so once, and goes on.
TEST(stop_record, a_missing_foreign_or_malformed_record_is_reported_and_breaks_no_stop) {
    struct Case {
        const char* name;
        void (*lay)(const std::string& path);
        std::string status_says;  // after the record's directory
        bool stop_replaces;       // the Stop writes its record over it
    };
    const Case cases[] = {
        {"missing", [](const std::string&) {}, "last Stop: none recorded in ", true},
        {"not JSON",
         [](const std::string& p) { brox_test::write_file(p, "{\"brox_stop_record\":1,"); },
         "last-stop.json is no JSON object", true},
        {"a field amiss",
         [](const std::string& p) {
             brox_test::write_file(p, R"({"brox_stop_record":1,"time":3})");
         },
         "last-stop.json is no record brox can read: its time is not a string", true},
        {"another program's JSON",
         [](const std::string& p) { brox_test::write_file(p, R"({"theirs":true})"); },
         "last-stop.json is a JSON object, but no record of brox's", false},
        {"a directory", [](const std::string& p) { fs::create_directory(p); },
         "last-stop.json is not a regular file", false},
        {"a symlink", [](const std::string& p) { fs::create_symlink("/etc/hostname", p); },
         "last-stop.json is a symlink, which brox does not follow", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        brox_test::PendingHome h;
        brox_test::write_file(h.sentinel(), R"({"version":"1.10.9"})");
        const std::string path = h.home / "last-stop.json";
        c.lay(path);

        const std::string text =
            render_status_text(build_status(h.env, std::string("test-session")));
        EXPECT_NE(text.find(c.status_says), std::string::npos) << text;

        EXPECT_EQ(brox_test::outcome(h.run()), "pending");
        EXPECT_EQ(h.version_change_rows(), 1);
        EXPECT_EQ(read_stop_record(h.home.root()).state == StopRecordState::ok, c.stop_replaces);
        if (c.stop_replaces) {
            EXPECT_TRUE(h.diagnostics.empty()) << h.diagnostics.front();
        } else {
            // One line, saying once what is not kept and why.
            ASSERT_EQ(h.diagnostics.size(), 1u);
            EXPECT_EQ(h.diagnostics[0], "the record of this Stop for version-status is not kept: " +
                                            path + c.status_says.substr(c.status_says.find(' ')) +
                                            ", so it is left as it is; move it aside");
        }
    }
}

}  // namespace
}  // namespace brox
