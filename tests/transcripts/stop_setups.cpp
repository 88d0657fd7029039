// What a Stop meets besides the verdict: its input, the perches it passes over, the echo
// commune, another Stop holding the sentinel, and the records it keeps for version-status.

#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>

#include "fixtures.h"
#include "home_files.h"
#include "setups.h"

namespace brox_test {
namespace {
namespace fs = std::filesystem;

const std::string S(kSessionId);

// The doubled braces are fmt's escapes for single ones: record_of(42) gives
// {"session_id":"test-session","pid":42,"mode":"listen"}. The session goes in without JSON
// escaping, so it must hold no quote, backslash or control character.
std::string record_of(long long pid, std::string_view session = "test-session") {
    return fmt::format(R"({{"session_id":"{}","pid":{},"mode":"listen"}})", session, pid);
}

// An upgrade waiting for the session's perch: the changelog and an older sentinel, no perch.
void lay_waiting(const fs::path& h) {
    write_changelog(h);
    write_sentinel(h, kOldVersion);
}

// Perches whose records have a defect a Stop reports, `count` of the six, in the order it
// tries them.
void lay_defective_perches(const fs::path& h, int count) {
    // The test's own process runs for as long as brox does, so a record with this pid is not
    // passed over for a dead process instead of for its defect.
    const long long pid = ::getpid();
    // The leading letters sort these perches from b to g, between those that perches_each_problem
    // lays around them. A count takes entries from the front, so moving an entry changes which
    // defects a row lays.
    const std::vector<std::function<void(const fs::path&)>> defects = {
        [](const fs::path& home) {
            // Making the record's path a directory also makes the perch around it, which the ready
            // file on the next line needs.
            fs::create_directories(perch_dir(home, "b-record-a-directory") / "info.json");
            write_file(perch_dir(home, "b-record-a-directory") / "ready", "");
        },
        [pid](const fs::path& home) {
            // 70 KiB of trailing spaces leave the text valid JSON with a good session and pid, so
            // its size, over 71,680 bytes, is its only defect.
            lay_perch_record(home, "c-record-too-large",
                             record_of(pid) + std::string(70 * 1024, ' '));
        },
        [](const fs::path& home) { lay_perch_record(home, "d-not-json", "{\"session_id\": "); },
        [pid](const fs::path& home) {
            lay_perch_record(home, "e-no-session", fmt::format(R"({{"pid":{}}})", pid));
        },
        [](const fs::path& home) {
            lay_perch_record(home, "f-no-pid", R"({"session_id":"test-session"})");
        },
        [](const fs::path& home) {
            // The pid is present but a JSON string, so its type is at fault, where the entry
            // before lacks the field.
            lay_perch_record(home, "g-pid-a-string", R"({"session_id":"test-session","pid":"42"})");
        },
    };
    // count must lie between 0 and 6, since operator[] does not check the index. With 5, entries 0
    // to 4 run and g-pid-a-string is not laid.
    for (int i = 0; i < count; ++i) defects[static_cast<std::size_t>(i)](h);
}

// A change of the record of the last Stop by hand.
Step change_record(std::string note, std::function<void(const fs::path& record)> change,
                   const char* file = "last-stop.json") {
    // The lambda runs with the step, after this function has returned, so it owns the change. file
    // is kept as a bare pointer and must outlive the step, as a string literal does.
    return act(std::move(note),
               [change = std::move(change), file](Stage& stage) { change(stage.home / file); });
}

Step replace_record(std::string note, std::string text, const char* file = "last-stop.json") {
    return change_record(
        std::move(note),
        [text = std::move(text)](const fs::path& record) {
            // remove_all copes with a file, a directory, a symlink, whose target it leaves alone,
            // or nothing at all, which is no error. Without it a directory in this place would
            // block the write.
            fs::remove_all(record);
            write_file(record, text);
        },
        file);
}

// A hook input naming the session, padded past the 1 MiB brox reads.
std::string over_a_mebibyte() {
    // The padding alone is 1,048,576 bytes and the JSON around it adds 38, so the input is 38
    // bytes over. The row using it also hands stdin_bytes a short text to show, or the transcript
    // would hold all the padding.
    return R"({"session_id":"test-session","pad":")" + std::string(1024 * 1024, 'x') + "\"}";
}

// Positive seconds make the record older and negative ones date it ahead: the rows pass 3 * 3600 +
// 60 for three hours and a minute, and -3600 for an hour in the future.
Step age_by(std::string note, long long seconds, const char* file = "last-stop.json") {
    return change_record(
        std::move(note), [seconds](const fs::path& record) { age_record(record, seconds); }, file);
}

// The lock lasts while its holder stays in stage.held, which is kept from step to step; a local
// variable would drop it before the next brox command starts.
Step hold_lock() {
    return act("another Stop holds the sentinel's lock",
               [](Stage& stage) { stage.held.push_back(hold_sentinel_lock(stage.home)); });
}

Step release_lock() {
    // Destroying the holders is what frees the lock. clear() drops all of them, so a row cannot
    // let go of one and keep another.
    return act("the other Stop lets go of the lock", [](Stage& stage) { stage.held.clear(); });
}

// A session of 200 two-byte characters: longer than the record keeps.
std::string long_session() {
    std::string session;
    // Each pass adds the two UTF-8 bytes of one é, 400 bytes in all. A cut at an odd offset would
    // fall inside a character, and visible() marks a stray byte as raw.
    for (int i = 0; i < 200; ++i) session += "\xc3\xa9";
    return session;
}

}  // namespace

// The steps of a row share one home and run in order, so each command sees the records left by
// those before it, and moving a step can change the output of later ones. Rows that rely on file
// modes need Runs::without_privileges, because root is not bound by them: under root the home is
// given to nobody, after lay and again after each act, and brox runs as that user.
std::vector<Setup> stop_setups() {
    return {
        {.name = "hook_input_not_an_object",
         .about = "hook-idle's input is no JSON object: the Stop has no session",
         .lay = [](const fs::path& h) { lay_home(h); },
         .steps = {hook("not json"), session_status(), hook("[\"test-session\"]"),
                   brox({"hook-idle"}), hook(R"({"session_id":7})"),
                   hook(R"({"session_id":"test-session","a":)" + std::string(70, '[') +
                        std::string(70, ']') + "}"),
                   hook(over_a_mebibyte())
                       .stdin_bytes(over_a_mebibyte(),
                                    R"({"session_id":"test-session","pad":"xxx…"}, over 1 MiB)"),
                   session_status({"--json"})}},
        {.name = "hook_stop_hook_active_values",
         .about = "stop_hook_active that is no JSON boolean: what each counts as",
         .lay = [](const fs::path& h) { lay_home(h, kNewVersion); },
         .steps = {hook(R"({"session_id":"test-session","stop_hook_active":"false"})"),
                   hook(R"({"session_id":"test-session","stop_hook_active":null})"),
                   hook(R"({"session_id":"test-session","stop_hook_active":"true"})"),
                   session_status(),
                   hook(R"({"session_id":"test-session","stop_hook_active":"yes"})"),
                   hook(R"({"session_id":"test-session","stop_hook_active":1})"),
                   hook(R"({"session_id":"test-session","stop_hook_active":[false]})"),
                   session_status({"--json"})}},
        {.name = "hook_arguments",
         .about = "hook-idle given arguments: they are reported and ignored, but --help helps",
         .lay = [](const fs::path& h) { lay_home(h); },
         .steps = {brox({"hook-idle", "--session", "other", "extra"})
                       .stdin_bytes(R"({"session_id":"test-session"})"),
                   brox({"hook-idle", "extra", "--help"}), brox({"hook-idle", "-h"}),
                   session_status()}},
        {.name = "perches_each_problem",
         .about = "waiting, with a perch of every kind that is passed over; the Stop names five "
                  "defective records and counts the rest",
         .lay =
             [](const fs::path& h) {
                 lay_waiting(h);
                 // This perch has a ready file but no info.json beside it.
                 fs::create_directories(perch_dir(h, "a-no-record"));
                 write_file(perch_dir(h, "a-no-record") / "ready", "");
                 lay_defective_perches(h, 6);
                 lay_perch_record(h, "h-unreadable", record_of(::getpid()));
                 // The record itself is a good one; its mode is the defect. The mode is set last
                 // because an ordinary user could not write the file afterwards.
                 set_mode(perch_dir(h, "h-unreadable") / "info.json", 0);
                 // From here the records are sound and each perch fails on one point: i has no
                 // ready file, j names a dead process, k belongs to another session.
                 lay_perch(h, "i-not-ready", S, ::getpid(), false);
                 lay_perch(h, "j-not-running", S, kDeadPid);
                 lay_perch(h, "k-other-session", "other-session", ::getpid());
             },
         .steps = {status(), session_status(), session_status({"--json"}), stop(S),
                   session_status()},
         .runs = Runs::without_privileges},
        {.name = "five_defective_perches",
         .about = "waiting, with exactly five defective perch records: each named, none counted",
         .lay =
             [](const fs::path& h) {
                 lay_waiting(h);
                 // Five takes b to f and leaves g out, which is just as many as a Stop names; the
                 // next row adds g to go one past that.
                 lay_defective_perches(h, 5);
             },
         .steps = {stop(S), session_status()}},
        {.name = "six_defective_perches",
         .about = "waiting, with six defective perch records: five named, one counted",
         .lay =
             [](const fs::path& h) {
                 lay_waiting(h);
                 lay_defective_perches(h, 6);
             },
         .steps = {stop(S)}},
        {.name = "broxery_unreadable",
         .about = "waiting: the directory of the perches may not be listed by the user brox runs "
                  "as",
         .lay =
             [](const fs::path& h) {
                 lay_home(h);
                 // Mode 0 forbids listing and searching alike, so it must come after everything
                 // laid inside. When the run ends, open_up gives the owner access again, without
                 // which an ordinary user could not remove the sandbox.
                 set_mode(h / "broxery", 0);
             },
         .steps = {session_status(), session_status({"--json"}), stop(S), session_status()},
         .runs = Runs::without_privileges},
        {.name = "perch_not_ready",
         .about = "waiting: the session's perch has a running pid but no ready file yet",
         .lay =
             [](const fs::path& h) {
                 lay_waiting(h);
                 lay_perch(h, std::string(kPerchId), S, ::getpid(), false);
             },
         .steps = {session_status(), session_status({"--json"}), stop(S),
                   act("the perch becomes ready",
                       [](Stage& stage) {
                           // The perch's record stays as laid, so on the perch's side only
                           // readiness differs between the two Stops.
                           write_file(perch_dir(stage.home, kPerchId) / "ready", "");
                       }),
                   session_status(), stop(S), session_status()}},
        {.name = "perch_not_running",
         .about = "waiting: the session's perch names a pid that is not running",
         .lay =
             [](const fs::path& h) {
                 lay_waiting(h);
                 lay_perch(h, std::string(kPerchId), S, kDeadPid);
             },
         .steps = {session_status(), session_status({"--json"}), stop(S)}},
        {.name = "echo_commune_starts",
         .about = "up to date with a live perch: the Stop starts its echo commune, once",
         .lay =
             [](const fs::path& h) {
                 lay_live_perch(h, kPerchId, S);
                 write_changelog(h);
                 // The sentinel already holds the new version, so no notice is due and the first
                 // Stop is free to start the echo commune. The second Stop shows that it is not
                 // started again.
                 write_sentinel(h, kNewVersion);
             },
         .steps = {session_status(), session_status({"--json"}), stop(S), session_status(), stop(S),
                   session_status({"--json"})}},
        {.name = "echo_commune_after_the_notice",
         .about = "pending with a live perch: the announcing Stop leaves the echo commune to the "
                  "next",
         .lay =
             [](const fs::path& h) {
                 lay_live_perch(h, kPerchId, S);
                 write_changelog(h);
                 // The older version is what differs from the home laid in the row above: it gives
                 // the first Stop a notice to announce.
                 write_sentinel(h, kOldVersion);
             },
         .steps = {session_status(), stop(S), session_status(), stop(S), session_status()}},
        {.name = "echo_commune_no_psyche",
         .about = "a live perch without its -psyche directory: no echo commune",
         .lay =
             [](const fs::path& h) {
                 lay_live_perch(h, kPerchId, S);
                 // lay_live_perch has to run first, since it is what makes the directory.
                 // fs::remove takes only an empty directory and throws otherwise, so this line
                 // fails if lay_live_perch ever puts something inside.
                 fs::remove(perch_dir(h, std::string(kPerchId) + "-psyche"));
                 write_changelog(h);
                 write_sentinel(h, kNewVersion);
             },
         .steps = {session_status(), session_status({"--json"}), stop(S)}},
        {.name = "echo_commune_cannot_start",
         .about = "a live perch whose -psyche directory may not be written",
         .lay =
             [](const fs::path& h) {
                 lay_live_perch(h, kPerchId, S);
                 // 0555 keeps reading and searching but not writing, so the directory can be found
                 // while no file can be created in it. This binds the owner too, so it still holds
                 // once the home is given to nobody.
                 set_mode(perch_dir(h, std::string(kPerchId) + "-psyche"), 0555);
                 write_changelog(h);
                 write_sentinel(h, kNewVersion);
             },
         .steps = {stop(S), session_status()},
         .runs = Runs::without_privileges},
        {.name = "first_install_lock_held",
         .about = "first install while another Stop holds the sentinel's lock: the Stop leaves "
                  "it, and the echo commune, to that Stop",
         .lay =
             [](const fs::path& h) {
                 lay_live_perch(h, kPerchId, S);
                 // No sentinel follows the changelog, which makes this a first install. The perch
                 // is live so that there is an echo commune for the Stop to leave.
                 write_changelog(h);
             },
         .steps = {hold_lock(), stop(S), session_status(), release_lock(), stop(S),
                   session_status()}},
        {.name = "pending_lock_held",
         .about = "pending while another Stop holds the sentinel's lock: the notice is left to it",
         .lay = [](const fs::path& h) { lay_home(h); },
         .steps = {hold_lock(), stop(S), session_status(), release_lock(), stop(S),
                   session_status()}},
        {.name = "record_ages",
         .about = "the record of the last Stop, made older by hand: its age in minutes, hours "
                  "and days, and in the future",
         .lay = [](const fs::path& h) { lay_waiting(h); },
         .steps = {stop(S), age_by("the record is made 90 minutes old", 90 * 60), session_status(),
                   age_by("the record is made 3 hours old", 3 * 3600 + 60), session_status(),
                   age_by("the record is made 47 hours old", 47 * 3600 + 60), session_status(),
                   age_by("the record is made 50 hours old", 50 * 3600), session_status(),
                   age_by("the record is dated an hour in the future", -3600), session_status()}},
        {.name = "guarded_record_aged",
         .about = "the mark of a guarded Stop, two hours old",
         .lay = [](const fs::path& h) { lay_home(h); },
         .steps = {stop(S).with("BROX_ECHO_COMMUNE", "1"),
                   age_by("the mark is made 2 hours old", 2 * 3600 + 60, "last-guarded-stop.json"),
                   session_status(), session_status({"--json"})}},
        {.name = "record_in_the_way",
         .about = "a file in the place of the record of the last Stop that is not brox's record",
         .lay = [](const fs::path& h) { lay_waiting(h); },
         .steps = {change_record("a directory in the record's place",
                                 [](const fs::path& record) { fs::create_directory(record); }),
                   session_status(), stop(S),
                   change_record("a symlink in the record's place",
                                 [](const fs::path& record) {
                                     // A symlink cannot be created over an existing name, so
                                     // whatever the last Stop left must go first. fs::remove takes
                                     // a file or an empty directory.
                                     fs::remove(record);
                                     make_symlink("elsewhere.json", record);
                                 }),
                   session_status(), stop(S),
                   replace_record("another program's JSON object in the record's place",
                                  R"({"time":"2026-05-16T10:00:00Z","stops":3})"),
                   session_status({"--json"}), stop(S),
                   replace_record("a file over 16 KiB in the record's place",
                                  std::string(17 * 1024, ' ')),
                   session_status(), stop(S)}},
        {.name = "record_unreadable",
         .about = "a record of the last Stop that the user brox runs as may not read",
         .lay =
             [](const fs::path& h) {
                 lay_waiting(h);
                 write_file(h / "last-stop.json", "{}");
                 // The file has to be written before its mode drops to 0, after which even its
                 // owner cannot open it. Its content does not matter, since it cannot be read.
                 set_mode(h / "last-stop.json", 0);
                 write_file(h / "last-guarded-stop.json", "{}");
                 set_mode(h / "last-guarded-stop.json", 0);
             },
         .steps = {session_status(), session_status({"--json"}), stop(S)},
         .runs = Runs::without_privileges},
        {.name = "record_malformed",
         .about = "brox's record of the last Stop, damaged by hand: each field amiss; the next "
                  "Stop writes it anew",
         .lay = [](const fs::path& h) { lay_waiting(h); },
         .steps = {replace_record("text that is no JSON object in the record's place",
                                  "last Stop: waiting"),
                   session_status(),
                   replace_record("a record without its verdict",
                                  R"({"brox_stop_record":1,"time":"2026-05-16T10:00:00Z",)"
                                  R"("brox":"1.10.10","session":null,"stop_hook_active":false,)"
                                  R"("settings":{},"home":"/h","installed":null,"did":"x",)"
                                  R"("stderr":[]})"),
                   session_status(),
                   replace_record("a record whose time is no UTC time",
                                  R"({"brox_stop_record":1,"time":"yesterday","brox":"1.10.10",)"
                                  R"("session":null,"stop_hook_active":false,"settings":{},)"
                                  R"("home":"/h","installed":null,"verdict":"waiting",)"
                                  R"("did":"x","stderr":[]})"),
                   session_status(),
                   replace_record("a record whose stderr is no array",
                                  R"({"brox_stop_record":1,"time":"2026-05-16T10:00:00Z",)"
                                  R"("brox":"1.10.10","session":null,"stop_hook_active":false,)"
                                  R"("settings":{},"home":"/h","installed":null,)"
                                  R"("verdict":"waiting","did":"x","stderr":"none"})"),
                   session_status({"--json"}), stop(S), session_status()}},
        {.name = "guarded_record_in_the_way",
         .about = "a file in the place of the mark of the last guarded Stop that is not brox's",
         .lay =
             [](const fs::path& h) {
                 lay_home(h);
                 // A directory stands where the guarded Stop would put its mark. The later
                 // replace_record clears the place whether or not that Stop has done so.
                 fs::create_directory(h / "last-guarded-stop.json");
             },
         .steps = {session_status(), stop(S).with("BROX_ECHO_COMMUNE", "1"),
                   replace_record("a record of the last Stop in the mark's place",
                                  R"({"brox_stop_record":1})", "last-guarded-stop.json"),
                   session_status({"--json"})}},
        {.name = "record_cuts_long_texts",
         .about = "a session longer than the record and the mark of a guarded Stop keep: cut "
                  "between characters, with \"...\"",
         .lay = [](const fs::path& h) { lay_waiting(h); },
         .steps = {stop(long_session()), status(), status({"--json"}),
                   stop(long_session()).with("BROX_ECHO_COMMUNE", "1"), status({"--json"})}},
        {.name = "hostile_session_text",
         .about = "a session with a terminal escape and a C1 control: shown escaped, on one line",
         .lay =
             [](const fs::path& h) {
                 lay_waiting(h);
                 lay_perch(h, "hostile", "red\x1b[31m\xc2\x9f\xc2\x85\t", ::getpid());
             },
         .steps = {status(), status({"--session", "red\x1b[31m\xc2\x9f\xc2\x85\t"}),
                   hook(R"({"session_id":"red\u001b[31m\u009f\u0085\t"})"), status(),
                   status({"--json"})}},
    };
}

}  // namespace brox_test
