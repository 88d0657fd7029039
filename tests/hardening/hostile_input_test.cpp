// hook-idle against hostile input and hostile files in its home. Whatever it meets, it exits 0,
// keeps stdout empty and, where it could not do its job, says why in one stderr line. No text
// from those files reaches the block, and a spool it cannot use is left exactly as it was.
// Every row starts from a pending upgrade (sentinel 1.10.9, installed 1.10.10, the perch of
// the session, the six-entry changelog) and changes one thing.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brox_invocation.h"
#include "checks.h"
#include "fixtures.h"
#include "pending_upgrade.h"
#include "private_mounts.h"
#include "sandbox.h"
#include "spool_probes.h"
#include "sys_check.h"
#include "text.h"

namespace brox_test {
namespace {

namespace fs = std::filesystem;

enum class SentinelAfter {
    kept,       // the same kind of file with the same bytes as before: nothing was written
    installed,  // a regular file holding exactly {"version":"1.10.10"}
};

// What a run must leave behind.
struct Promise {
    SentinelAfter sentinel = SentinelAfter::kept;
    int rows = 0;  // version-change rows in the perch's spool
    // The one stderr line less "brox hook-idle: " and its newline, in with_placeholders()'s
    // form, where no transcript holds it; empty: stderr stays empty, or `names` says what the
    // line is about.
    std::string_view stderr_line = {};
    // Where a transcript holds the line's words: what the one line names (the file, the value,
    // the limit or the parser's position it is about), in with_placeholders()'s form.
    std::array<std::string_view, 4> names = {};
    std::string_view unsaid = {};       // what the line must not hold: text of a file not brox's
    std::string_view perch = kPerchId;  // whose spool is counted
    std::string_view old_date = "2026-05-15";  // the block's dates, when a row is promised
    std::string_view new_date = "2026-05-16";
    bool changelog_read = true;  // else the block says the changelog could not be read
};

// What is at `path`, in a form that two moments can be compared by.
std::string snapshot(const fs::path& path) {
    std::error_code error;
    switch (fs::symlink_status(path, error).type()) {
        case fs::file_type::not_found:
            return "nothing";
        case fs::file_type::directory:
            return "a directory";
        case fs::file_type::symlink:
            return "a symlink to " + fs::read_symlink(path).string();
        case fs::file_type::regular:
            if (const std::optional<std::string> bytes = read_file(path)) {
                return "a file holding " + *bytes;
            }
            return "a file that cannot be read";
        default:
            return "something else";
    }
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The reference block for 1.10.9 -> 1.10.10, with the dates the row expects and the commands a
// Stop in `home` writes.
std::string expected_block(const Promise& promise, const fs::path& home) {
    const std::optional<std::string> reference = read_file(BROX_REFERENCE_BLOCK);
    check(reference.has_value(), "cannot read " BROX_REFERENCE_BLOCK);
    std::string block = with_notes_commands(*reference, locate_brox(), home);
    replace_all(block, "<old_date>2026-05-15</old_date>",
                fmt::format("<old_date>{}</old_date>", promise.old_date));
    replace_all(block, "<new_date>2026-05-16</new_date>",
                fmt::format("<new_date>{}</new_date>", promise.new_date));
    if (!promise.changelog_read) {
        replace_all(block, "Read the changelog only if",
                    "The changelog could not be read when this notice was written: if the user "
                    "picks a yes, say so, and promise no entries.\nRead the changelog only if");
    }
    return block;
}

CapturedOutput run_stop(const fs::path& home, std::string_view input,
                        std::string_view version = kNewVersion) {
    return run_hook_idle(hook_idle_command(home, version), input);
}

// Throws CheckFailure at the first broken promise, so that it works in a forked child too.
void check_promise(const fs::path& home, const CapturedOutput& run, const Promise& promise,
                   const std::string& sentinel_before) {
    check(run.status.code() == 0, "hook-idle must exit 0, got " + debug_form(run.status));
    check_eq(run.stdout_bytes, "", "stdout must stay empty");
    if (promise.stderr_line.empty() && promise.names[0].empty()) {
        check_eq(run.stderr_bytes, "", "nothing to report, so stderr must stay empty");
    } else {
        const std::string& err = run.stderr_bytes;
        const std::string said = with_placeholders(err, home);
        const std::string where = ", <home> being " + home.string();
        if (!promise.stderr_line.empty()) {
            check_eq(said, "brox hook-idle: " + std::string(promise.stderr_line) + "\n",
                     "stderr must be this one line" + where);
        }
        check(said.starts_with("brox hook-idle: ") && said.find('\n') == said.size() - 1,
              "stderr must be one line: " + debug_form(said));
        for (std::string_view named : promise.names) {
            check(said.find(named) != std::string::npos,
                  fmt::format("the line must name {}: {}{}", named, debug_form(said), where));
        }
        check(promise.unsaid.empty() || said.find(promise.unsaid) == std::string::npos,
              fmt::format("the line must not hold {}: {}", promise.unsaid, debug_form(said)));
        // A cause is told once: a wrapper that repeats its cause's text says nothing new.
        for (const char* cause :
             {"Permission denied", "Read-only file system", "No space left on device",
              "Is a directory", "Not a directory", "not a database", "No such file or directory"}) {
            const std::size_t first = err.find(cause);
            check(first == std::string::npos || err.find(cause, first + 1) == std::string::npos,
                  fmt::format("stderr tells {} twice: {}", debug_form(cause), debug_form(err)));
        }
    }

    const fs::path sentinel = sentinel_path(home);
    if (promise.sentinel == SentinelAfter::kept) {
        check_eq(snapshot(sentinel), sentinel_before, "the sentinel must be left as it was");
    } else {
        check_eq(snapshot(sentinel), "a file holding " + sentinel_text(kNewVersion),
                 "the sentinel must name the installed version");
    }
    for (const auto& entry : fs::directory_iterator(home)) {
        const std::string name = entry.path().filename().string();
        check(!name.starts_with("last-seen-version.json.tmp"), "left behind: " + name);
    }

    check_eq(spool_version_change_count(home, promise.perch), promise.rows,
             "version-change rows in the spool");
    if (promise.rows > 0) {
        const std::optional<std::string> body =
            spool_latest_version_change_body(home, promise.perch);
        check_eq(body.value_or("(no body)"), expected_block(promise, home),
                 "the block must hold nothing but checked values");
    }
}

// --- The table ---------------------------------------------------------------------------

std::string session_input() {
    return stop_input(kSessionId);
}

// The session's input padded with blanks inside the object to exactly `size` bytes.
std::string padded_input(std::size_t size) {
    std::string input = stop_input(kSessionId);
    input.insert(input.size() - 1, size - input.size(), ' ');
    return input;
}

void write_info(const fs::path& home, std::string_view pid) {
    write_file(perch_dir(home, kPerchId) / "info.json",
               fmt::format(R"({{"session_id":"{}","pid":{},"mode":"listen"}})", kSessionId, pid));
}

void move_perch_to(const fs::path& home, std::string_view id) {
    fs::remove_all(perch_dir(home, kPerchId));
    write_perch_for_session(home, id, kSessionId);
}

std::string with_crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

void make_fifo(const fs::path& path) {
    sys_check(::mkfifo(path.c_str(), 0600), "mkfifo " + path.string());
}

// A database in the spool's place made by another program, in the rollback journal mode.
void build_database(const fs::path& home, const char* sql) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open(spool_path(home, kPerchId).c_str(), &raw);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
    check(rc == SQLITE_OK, "cannot create the foreign spool");
    check(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr) == SQLITE_OK,
          "cannot fill the foreign spool");
}

// One whose messages table has none of the columns brox writes.
void build_foreign_spool(const fs::path& home) {
    build_database(home,
                   "CREATE TABLE messages(id INTEGER PRIMARY KEY, topic TEXT, payload TEXT);"
                   "INSERT INTO messages(topic, payload) VALUES ('t', 'p')");
}

// The first column of every row `sql` yields, joined by commas.
std::string query_column(const fs::path& db_path, const char* sql) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(db_path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
    std::string out;
    const int rc = sqlite3_exec(
        raw, sql,
        [](void* text, int, char** values, char**) {
            auto& joined = *static_cast<std::string*>(text);
            if (!joined.empty()) joined += ',';
            joined += values[0] != nullptr ? values[0] : "(null)";
            return 0;
        },
        &out, nullptr);
    return rc == SQLITE_OK ? out : "(" + std::string(sqlite3_errmsg(raw)) + ")";
}

std::string journal_mode(const fs::path& db_path) {
    return query_column(db_path, "PRAGMA journal_mode");
}

std::string tables(const fs::path& db_path) {
    return query_column(db_path, "SELECT name FROM sqlite_schema ORDER BY name");
}

// Another program's database is left as it was: no files beside it, its journal mode kept.
void expect_untouched_database(const fs::path& home) {
    const fs::path spool = spool_path(home, kPerchId);
    for (const char* sibling : {"-wal", "-shm", "-journal"}) {
        check(!fs::exists(spool.string() + sibling),
              fmt::format("{} appeared beside another program's spool", sibling));
    }
    check_eq(journal_mode(spool), "delete", "the spool's journal mode changed");
}

constexpr std::string_view kPasswdStandIn = "root:x:0:0:root:/root:/bin/bash\n";

struct Row {
    const char* name;
    void (*setup)(const fs::path& home);  // applied to the pending upgrade
    std::string (*input)();
    Promise promise;
    const char* version = "1.10.10";  // ZUB_OVERRIDE_PKG_VERSION
    void (*verify)(const fs::path& home) = nullptr;
};

void no_change(const fs::path&) {}

// The outcome most rows promise besides "pending, quietly" ({}).
constexpr Promise kDelivered{.sentinel = SentinelAfter::installed, .rows = 1};
// A first install over a file that was no sentinel, which says so in `line`.
constexpr Promise replaced(std::string_view line) {
    return {.sentinel = SentinelAfter::installed, .stderr_line = line};
}
// The same, said in a transcript's words: the line names `names`.
constexpr Promise replaced(std::array<std::string_view, 4> names, std::string_view unsaid) {
    return {.sentinel = SentinelAfter::installed, .names = names, .unsaid = unsaid};
}

const Row kRows[] = {
    // Stdin. Whatever is not one JSON object of at most 1 MiB has no session: the notice
    // stays pending, and one line says why, with the parser's position.
    {"empty_stdin",
     no_change,
     [] { return std::string(); },
     {.names = {"at byte 1", "unexpected end of input"}}},
    {"stdin_of_one_mebibyte_plus_one_byte",
     no_change,
     [] { return padded_input(1024 * 1024 + 1); },
     {.names = {"1 MiB"}}},
    {"stdin_of_exactly_one_mebibyte", no_change, [] { return padded_input(1024 * 1024); },
     kDelivered},
    {"invalid_utf8_beside_the_session",
     no_change,
     [] { return fmt::format("{{\"session_id\":\"{}\",\"note\":\"\xff\xfe\"}}", kSessionId); },
     {.stderr_line = "the hook input is not one JSON object (not JSON: at byte 38, syntax error "
                     "while parsing value - invalid string: ill-formed UTF-8 byte; last read: "
                     "'\"\\xff'), so this Stop has no session and announces nothing; a pending "
                     "notice stays pending "
                     "for a Stop whose input names its session"}},
    {"one_hundred_thousand_brackets",
     no_change,
     [] { return std::string(100000, '['); },
     {.names = {"not an object"}}},
    {"deep_nesting_after_the_session",
     no_change,
     [] {
         return fmt::format(R"({{"session_id":"{}","x":{}}})", kSessionId,
                            std::string(100000, '['));
     },
     {.names = {"64 levels"}}},
    {"session_id_a_number", no_change, [] { return std::string(R"({"session_id":42})"); }, {}},
    {"session_id_an_array",
     no_change,
     [] { return fmt::format(R"({{"session_id":["{}"]}})", kSessionId); },
     {}},
    // A stop_hook_active that is no boolean is said, and counts as what it says or, when it says
    // nothing a Stop could read, as true: such a Stop announces nothing.
    {"stop_hook_active_the_string_true",
     no_change,
     [] { return fmt::format(R"({{"session_id":"{}","stop_hook_active":"true"}})", kSessionId); },
     {.names = {"stop_hook_active", "\"true\""}}},
    {"stop_hook_active_the_string_false",
     no_change,
     [] { return fmt::format(R"({{"session_id":"{}","stop_hook_active":"false"}})", kSessionId); },
     {.sentinel = SentinelAfter::installed, .rows = 1, .names = {"stop_hook_active", "\"false\""}}},
    // A session id is text from outside: where a line names it, its line break and its escape
    // sequence are written escaped, so the line stays one and nothing reaches the terminal.
    {"session_id_with_a_line_break_and_an_escape_sequence",
     [](const fs::path& home) { write_file(perch_dir(home, kPerchId) / "info.json", "{"); },
     [] { return std::string(R"({"session_id":"s\n\u001b[2J\u009b"})"); },
     {.stderr_line =
          "perch test-brox was passed over: info.json is not JSON: at byte 2, syntax "
          "error while parsing object key - unexpected end of input; expected string "
          "literal; if it serves session s\\n\\x1b[2J\\u009b, the notice 1.10.9 -> 1.10.10 stays "
          "pending until its owner writes a valid info.json"}},

    // The sentinel. A readable file that holds no sentinel counts as a first install: it is
    // replaced by one naming the installed version, nothing is announced, and nothing it held
    // survives. What cannot be read as a file is left as it is, with one line saying so.
    {"sentinel_a_directory",
     [](const fs::path& home) {
         fs::remove(sentinel_path(home));
         fs::create_directory(sentinel_path(home));
     },
     session_input,
     {.names = {"<home>/last-seen-version.json", "not a regular file"}}},
    // A symlink in the sentinel's place is read through but never written through: a link to
    // no sentinel is left as it is, and nothing of its target is quoted, since it may be any
    // file this user can read.
    {"sentinel_a_symlink_to_a_password_file",
     [](const fs::path& home) {
         write_file(home / "passwd", kPasswdStandIn);
         fs::remove(sentinel_path(home));
         fs::create_symlink(home / "passwd", sentinel_path(home));
     },
     session_input,
     {.names = {"<home>/last-seen-version.json", "symlink"}, .unsaid = "root:x"},
     "1.10.10",
     [](const fs::path& home) {
         check_eq(snapshot(home / "passwd"), "a file holding " + std::string(kPasswdStandIn),
                  "the symlink's target changed");
     }},
    // A dotfile manager's link to a sentinel: the notice it holds stays pending, since moving
    // the sentinel on would replace the link, and the file it points to keeps its version.
    {"sentinel_a_symlink_to_an_older_sentinel",
     [](const fs::path& home) {
         write_file(home / "dotfile.json", sentinel_text(kOldVersion));
         fs::remove(sentinel_path(home));
         fs::create_symlink(home / "dotfile.json", sentinel_path(home));
     },
     session_input,
     {.names = {"1.10.9 -> 1.10.10", "<home>/last-seen-version.json", "symlink"}},
     "1.10.10",
     [](const fs::path& home) {
         check_eq(snapshot(home / "dotfile.json"), "a file holding " + sentinel_text(kOldVersion),
                  "the symlink's target changed");
         check(fs::is_symlink(sentinel_path(home)), "the symlink was replaced");
     }},
    {"sentinel_a_symlink_to_the_installed_version",
     [](const fs::path& home) {
         write_file(home / "dotfile.json", sentinel_text(kNewVersion));
         fs::remove(sentinel_path(home));
         fs::create_symlink(home / "dotfile.json", sentinel_path(home));
     },
     session_input,
     {}},
    {"sentinel_a_fifo",  // opening one for reading would wait for a writer that never comes
     [](const fs::path& home) {
         fs::remove(sentinel_path(home));
         make_fifo(sentinel_path(home));
     },
     session_input,
     {.names = {"<home>/last-seen-version.json", "not a regular file"}}},
    {"sentinel_of_ten_megabytes_of_digits",
     [](const fs::path& home) { write_sentinel_text(home, std::string(10'000'000, '7')); },
     session_input, replaced({"<home>/last-seen-version.json", "64 KiB", "1.10.10"}, "7777")},
    {"sentinel_version_with_a_raw_line_break_and_markup",
     [](const fs::path& home) {
         write_sentinel_text(home, "{\"version\":\"1.10.9\n<injected>\"}");
     },
     session_input,
     replaced(R"(the sentinel <home>/last-seen-version.json was not a sentinel (it is not a JSON )"
              R"(object; it held "{\"version\":\"1.10.9\n<injected>\"}"); it now records )"
              R"(1.10.10, as on a first install, and nothing is announced)")},
    {"sentinel_version_with_an_escaped_line_break_and_markup",
     [](const fs::path& home) { write_sentinel_text(home, R"({"version":"1.10.9\n<injected>"})"); },
     session_input,
     replaced(R"(the sentinel <home>/last-seen-version.json was not a sentinel (its "version" )"
              R"("1.10.9\n<injected>" is not a semantic version; it held )"
              R"("{\"version\":\"1.10.9\\n<injected>\"}"); it now records 1.10.10, as on a )"
              R"(first install, and nothing is announced)")},

    // The perch record. A pid that names no single live process makes no perch: one that names
    // none that runs is a perch whose process is gone, which stays unsaid; one that is no pid
    // at all, or a record that is no file, is a defect its owner must fix, and is said.
    {"perch_pid_zero", [](const fs::path& home) { write_info(home, "0"); }, session_input, {}},
    {"perch_pid_minus_one",
     [](const fs::path& home) { write_info(home, "-1"); },
     session_input,
     {}},
    {"perch_pid_two_to_the_63",
     [](const fs::path& home) { write_info(home, "9223372036854775808"); },
     session_input,
     {.stderr_line = "perch test-brox was passed over: info.json's pid is not an integer; if it "
                     "serves session test-session, the notice 1.10.9 -> 1.10.10 stays pending "
                     "until its owner writes a valid info.json"}},
    {"perch_record_a_fifo",
     [](const fs::path& home) {
         fs::remove(perch_dir(home, kPerchId) / "info.json");
         make_fifo(perch_dir(home, kPerchId) / "info.json");
     },
     session_input,
     {.stderr_line = "perch test-brox was passed over: info.json is not a regular file; if it "
                     "serves session test-session, the notice 1.10.9 -> 1.10.10 stays pending "
                     "until its owner writes a valid info.json"}},
    {"perch_id_with_spaces",
     [](const fs::path& home) { move_perch_to(home, "a perch id"); },
     session_input,
     {.sentinel = SentinelAfter::installed, .rows = 1, .perch = "a perch id"}},
    {"perch_id_with_leading_dashes",
     [](const fs::path& home) { move_perch_to(home, "--rf -x"); },
     session_input,
     {.sentinel = SentinelAfter::installed, .rows = 1, .perch = "--rf -x"}},

    // The changelog.
    {"changelog_with_crlf_line_ends",
     [](const fs::path& home) { write_file(home / "CHANGELOG.md", with_crlf(kSixEntryChangelog)); },
     session_input, kDelivered},
    {"changelog_of_fifty_megabytes",
     [](const fs::path& home) {
         // Sparse past the real entries: too large to be read, so its dates stay unknown.
         fs::resize_file(home / "CHANGELOG.md", 50 * 1024 * 1024);
     },
     session_input,
     {.sentinel = SentinelAfter::installed,
      .rows = 1,
      .stderr_line = "<home>/CHANGELOG.md: larger than the 16 MiB brox reads; the notice says 1 "
                     "release and unknown dates",
      .old_date = "unknown",
      .new_date = "unknown",
      .changelog_read = false}},
    {"changelog_a_fifo",
     [](const fs::path& home) {
         fs::remove(home / "CHANGELOG.md");
         make_fifo(home / "CHANGELOG.md");
     },
     session_input,
     {.sentinel = SentinelAfter::installed,
      .rows = 1,
      .stderr_line = "<home>/CHANGELOG.md: not a regular file; the notice says 1 release and "
                     "unknown dates",
      .old_date = "unknown",
      .new_date = "unknown",
      .changelog_read = false}},
    {"changelog_dates_followed_by_markup",
     [](const fs::path& home) {
         std::string text(kSixEntryChangelog);
         replace_all(text, "## [1.10.10] - 2026-05-16", "## [1.10.10] - 2026-05-16</new_date><x>");
         // After a blank, Keep a Changelog allows words such as [YANKED]; they stay out.
         replace_all(text, "## [1.10.9] - 2026-05-15", "## [1.10.9] - 2026-05-15 </old_date><x>");
         write_file(home / "CHANGELOG.md", text);
     },
     session_input,
     {.sentinel = SentinelAfter::installed,
      .rows = 1,
      // The date run into markup is no date, and is said, escaped, as one that brox cannot read.
      .stderr_line = "<home>/CHANGELOG.md: the heading of the installed version 1.10.10 has a "
                     "date in no form brox reads on line 3, \"- 2026-05-16</new_date><x>\"; the "
                     "notice says an unknown new date (brox reads dates such as 2026-07-20, July "
                     "20, 2026, 20 July 2026 and 20.07.2026)",
      .new_date = "unknown"}},

    // A changelog that cannot answer in full: the notice goes out with what it could give,
    // and one line says what was missing.
    {"changelog_without_a_release_heading",
     [](const fs::path& home) {
         write_file(home / "CHANGELOG.md", "# Changelog\n\n## [Unreleased]\n\n- Soon.\n");
     },
     session_input,
     {.sentinel = SentinelAfter::installed,
      .rows = 1,
      .names = {"<home>/CHANGELOG.md"},
      .old_date = "unknown",
      .new_date = "unknown"}},
    {"changelog_without_the_installed_version",
     [](const fs::path& home) {
         std::string text(kSixEntryChangelog);
         replace_all(text, "## [1.10.10] - 2026-05-16", "## [1.10.1] - 2026-05-16");
         write_file(home / "CHANGELOG.md", text);
     },
     session_input,
     {.sentinel = SentinelAfter::installed,
      .rows = 1,
      .stderr_line = "<home>/CHANGELOG.md lists no release of the installed version 1.10.10; the "
                     "notice says 1 release and an unknown new date; line 5 names 1.10.10 but not "
                     "as a release: \"- Multi-step test entry for 1.10.10.\"",
      .new_date = "unknown"}},
    {"changelog_without_the_last_seen_version",
     [](const fs::path& home) {
         std::string text(kSixEntryChangelog);
         replace_all(text, "## [1.10.9] - 2026-05-15", "## Notes on 1.10.9 - 2026-05-15");
         write_file(home / "CHANGELOG.md", text);
     },
     session_input,
     {.sentinel = SentinelAfter::installed,
      .rows = 1,
      .stderr_line = "<home>/CHANGELOG.md lists no release of the last seen version 1.10.9; the "
                     "notice says 1 release and an unknown old date; line 7 names 1.10.9 but not "
                     "as a release: \"## Notes on 1.10.9 - 2026-05-15\"",
      .old_date = "unknown"}},

    // The spool. One brox cannot read is neither deleted nor overwritten.
    {"spool_a_text_file",
     [](const fs::path& home) {
         write_file(spool_path(home, kPerchId), "not a database, but someone's notes\n");
     },
     session_input,
     {.names = {"1.10.9 -> 1.10.10", "<home>/broxery/test-brox/spool.db"}},
     "1.10.10",
     [](const fs::path& home) {
         check_eq(snapshot(spool_path(home, kPerchId)),
                  "a file holding not a database, but someone's notes\n",
                  "the spool's bytes changed");
         check(!fs::exists(perch_dir(home, kPerchId) / "spool.db-wal"), "a WAL file appeared");
     }},

    {"spool_of_another_program",
     build_foreign_spool,
     session_input,
     {.names = {"1.10.9 -> 1.10.10", "<home>/broxery/test-brox/spool.db",
                "from_id, to_id, body, created_at"}},
     "1.10.10",
     expect_untouched_database},
    {"spool_a_database_of_other_tables",
     [](const fs::path& home) { build_database(home, "CREATE TABLE notes(text TEXT)"); },
     session_input,
     {.names = {"1.10.9 -> 1.10.10", "<home>/broxery/test-brox/spool.db"}},
     "1.10.10",
     [](const fs::path& home) {
         expect_untouched_database(home);
         check_eq(tables(spool_path(home, kPerchId)), "notes", "tables were added");
     }},
    {"spool_a_symlink_to_another_database",
     [](const fs::path& home) {
         write_file(home / "other.db", "");
         fs::create_symlink(home / "other.db", spool_path(home, kPerchId));
     },
     session_input,
     {.names = {"1.10.9 -> 1.10.10", "<home>/broxery/test-brox/spool.db", "symlink"}},
     "1.10.10",
     [](const fs::path& home) {
         check_eq(snapshot(home / "other.db"), "a file holding ", "the symlink's target changed");
         check(fs::is_symlink(spool_path(home, kPerchId)), "the symlink was replaced");
     }},
    {"spool_a_directory",
     [](const fs::path& home) { fs::create_directory(spool_path(home, kPerchId)); },
     session_input,
     {.names = {"1.10.9 -> 1.10.10", "<home>/broxery/test-brox/spool.db", "not a regular file"}}},

    // The record of the last Stop, for version-status. A file in its place that is no record
    // of brox's is left as it is and said once; the notice goes out all the same.
    {"stop_record_of_another_program",
     [](const fs::path& home) { write_file(home / "last-stop.json", R"({"theirs":true})"); },
     session_input,
     {.sentinel = SentinelAfter::installed, .rows = 1, .names = {"<home>/last-stop.json"}},
     "1.10.10",
     [](const fs::path& home) {
         check_eq(snapshot(home / "last-stop.json"), R"(a file holding {"theirs":true})",
                  "the record in the way changed");
     }},

    // An override that is no version leaves the installed version unknown, and nothing is
    // announced (an empty one is the compiled-in version: see below).
    {"override_version_not_semver",
     no_change,
     session_input,
     {.names = {"ZUB_OVERRIDE_PKG_VERSION=\"1.10\"", BROX_PROJECT_VERSION}},
     "1.10"},
    {"override_version_with_a_leading_v",
     no_change,
     session_input,
     {.stderr_line = "ZUB_OVERRIDE_PKG_VERSION=\"v1.3.0\" is not a semantic version, so the "
                     "installed version is unknown: nothing is announced, and the sentinel is left "
                     "as it is; drop the "
                     "leading v: ZUB_OVERRIDE_PKG_VERSION=1.3.0"},
     "v1.3.0"},
};

// GoogleTest names a failing row by this.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

class hostile_input : public ::testing::TestWithParam<Row> {};

TEST_P(hostile_input, exits_zero_quietly_and_keeps_its_promise) {
    const Row& row = GetParam();
    const Sandbox sandbox;
    const fs::path& home = sandbox.root();
    lay_pending_upgrade(home);
    row.setup(home);
    const std::string before = snapshot(sentinel_path(home));

    const CapturedOutput run = run_stop(home, row.input(), row.version);

    check_promise(home, run, row.promise, before);
    if (row.verify != nullptr) row.verify(home);
}

INSTANTIATE_TEST_SUITE_P(rows, hostile_input, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty override means the compiled-in version: the notice announces it.
TEST(hostile_input_override, an_empty_one_is_the_compiled_in_version) {
    const Sandbox sandbox;
    const fs::path& home = sandbox.root();
    lay_pending_upgrade(home);
    write_file(home / "CHANGELOG.md",
               "## [" BROX_PROJECT_VERSION "] - 2026-12-17\n\n" + std::string(kSixEntryChangelog));
    const CapturedOutput run = run_stop(home, session_input(), "");
    EXPECT_EQ(run.status.code(), 0);
    EXPECT_EQ(run.stdout_bytes, "");
    EXPECT_EQ(run.stderr_bytes, "");
    EXPECT_EQ(read_sentinel(home), sentinel_text(BROX_PROJECT_VERSION));
    const std::string body = spool_latest_version_change_body(home, kPerchId).value_or("");
    EXPECT_NE(body.find("<new>" BROX_PROJECT_VERSION "</new>"), std::string::npos) << body;
    EXPECT_NE(body.find("<new_date>2026-12-17</new_date>"), std::string::npos) << body;
}

// --- Rows that need more than files -----------------------------------------------------

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};

// Another process writing to the spool holds its write lock for longer than brox's busy
// timeout (5 s): brox gives up, the notice stays pending, and the next Stop delivers it.
TEST(hostile_input_spool, locked_longer_than_the_busy_timeout_stays_pending) {
    const Sandbox sandbox;
    const fs::path& home = sandbox.root();
    lay_pending_upgrade(home);
    const std::string before = snapshot(sentinel_path(home));
    {
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open(spool_path(home, kPerchId).c_str(), &raw);
        const std::unique_ptr<sqlite3, DatabaseCloser> holder(raw);
        ASSERT_EQ(rc, SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, "PRAGMA journal_mode=WAL; BEGIN IMMEDIATE", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(raw);

        check_promise(home, run_stop(home, session_input()),
                      {.names = {"1.10.9 -> 1.10.10", "<home>/broxery/test-brox/spool.db", "5 s"}},
                      before);
    }
    check_promise(home, run_stop(home, session_input()), kDelivered, before);
}

void expect_isolated(const std::function<void()>& body) {
    const IsolatedRun run = run_with_private_mounts(body);
    if (run.outcome == IsolatedOutcome::unsupported) {
        GTEST_SKIP() << "this machine allows no private mounts: " << run.message;
    }
    if (run.outcome != IsolatedOutcome::passed) ADD_FAILURE() << run.message;
}

// A home read-only the way mode 0500 makes it: no entry can be added or renamed, while the
// files in it and the perch directory below stay writable. The spool could take the row but
// the sentinel could not move on, and a row on every Stop would follow. Root ignores
// permission bits, so bind mounts build the same: the home read-only, the lock file of a
// home brox has run in before and the perch directory writable on top.
TEST(hostile_input_home, read_only_home_keeps_the_notice_pending) {
    const Sandbox sandbox;
    const fs::path home = sandbox.root() / "home";
    const fs::path empty_home = sandbox.root() / "empty-home";
    fs::create_directory(home);
    fs::create_directory(empty_home);
    lay_pending_upgrade(home);
    const fs::path lock_file = home / "last-seen-version.json.lock";
    write_file(lock_file, "");
    const std::string before = snapshot(sentinel_path(home));

    expect_isolated([&] {
        bind_mount(home, true);
        bind_mount(lock_file, false);
        bind_mount(perch_dir(home, kPerchId), false);
        bind_mount(empty_home, true);
        for (int stop = 0; stop < 4; ++stop) {
            check_promise(
                home, run_stop(home, session_input()),
                {.stderr_line = "the version-change notice 1.10.9 -> 1.10.10 stays "
                                "pending: unlink <home>/last-seen-version.json.tmp.<pid>: "
                                "Read-only file system; <home> is on a read-only file "
                                "system: make it writable"},
                before);
        }
        // A first install has nowhere to write either.
        check_promise(
            empty_home, run_stop(empty_home, session_input()),
            {.names = {"1.10.10", "<home>/last-seen-version.json.lock", "Read-only file system"}},
            "nothing");

        unmount(perch_dir(home, kPerchId));
        unmount(lock_file);
        unmount(home);
        check_promise(home, run_stop(home, session_input()), kDelivered, before);
    });
}

// A home, or a perch directory, on a file system with no room left: nothing is announced and
// nothing is broken, and the one line says to free some space, whether the sentinel's
// replacement (ENOSPC) or the spool (SQLITE_FULL) met the full disk; once there is room, the
// next Stop delivers the notice.
TEST(hostile_input_home, full_file_system_keeps_the_notice_pending) {
    struct Row {
        const char* name;
        fs::path (*full)(const fs::path& home);  // the directory on the full file system
        const char* line;                        // the Stop's stderr line, as Promise has it
    };
    const Row rows[] = {
        {"the home", [](const fs::path& home) { return home; },
         "the version-change notice 1.10.9 -> 1.10.10 stays pending: write "
         "<home>/last-seen-version.json.tmp.<pid>: No space left on device; the file system of "
         "<home> is full: free some space"},
        {"the perch directory", [](const fs::path& home) { return perch_dir(home, kPerchId); },
         "the version-change notice 1.10.9 -> 1.10.10 stays pending: spool "
         "<home>/broxery/test-brox/spool.db: PRAGMA journal_mode=WAL: database or disk is full; "
         "the file system of <home>/broxery/test-brox is full: free some space"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Sandbox sandbox;
        const fs::path& home = sandbox.root();
        const fs::path full = row.full(home);
        fs::create_directories(full);

        expect_isolated([&] {
            // Room for the spool once the filler is gone: a WAL spool needs a few dozen KiB.
            mount_tmpfs(full, "size=512k,mode=0700");
            lay_pending_upgrade(home);
            const std::string before = snapshot(sentinel_path(home));
            {
                std::ofstream filler(full / "filler", std::ios::binary);
                const std::string block(4096, 'f');
                while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
                    filler.flush();
                }
            }
            const CapturedOutput run = run_stop(home, session_input());
            check_promise(home, run, {.stderr_line = row.line}, before);
            const std::optional<std::string> integrity = spool_integrity(home, kPerchId);
            check(!integrity || *integrity == "ok",
                  "the spool is broken: " + integrity.value_or(""));

            fs::remove(full / "filler");
            check_promise(home, run_stop(home, session_input()), kDelivered, before);
        });
    }
}

// --- Unreadable files and homes behind links ------------------------------------------

constexpr uid_t kNobody = 65534;

// A sentinel that brox may not read is not a missing one: replacing it would lose the notice
// it holds, and the file belongs to whoever made it unreadable. Root reads every file, so as
// root brox runs as nobody, in a home nobody owns.
TEST(hostile_home, sentinel_it_may_not_read_is_left_as_it_is) {
    const Sandbox sandbox;
    const fs::path& home = sandbox.root();
    lay_pending_upgrade(home);
    Invocation stop = hook_idle_command(home, kNewVersion);
    if (::geteuid() == 0) {
        if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv to drop root with";
        for (const auto& entry : fs::recursive_directory_iterator(home)) {
            sys_check(::lchown(entry.path().c_str(), kNobody, kNobody), "lchown");
        }
        sys_check(::chown(home.c_str(), kNobody, kNobody), "chown");
        std::vector<std::string> args = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                         stop.program.string()};
        args.insert(args.end(), stop.args.begin(), stop.args.end());
        stop.program = "/usr/bin/setpriv";
        stop.args = std::move(args);
    }
    fs::permissions(sentinel_path(home), fs::perms::none);
    const std::string before = snapshot(sentinel_path(home));

    // brox names the user it runs as: nobody when the test is root.
    const std::string line = fmt::format(
        "the sentinel <home>/last-seen-version.json cannot be read (Permission denied); it is "
        "left as it is and nothing is announced until it can be read: give user {} read access "
        "to it, or remove it to start afresh",
        ::geteuid() == 0 ? kNobody : ::geteuid());
    for (int stopped = 0; stopped < 2; ++stopped) {
        check_promise(home, run_hook_idle(stop, session_input()), {.stderr_line = line}, before);
        EXPECT_EQ(fs::status(sentinel_path(home)).permissions(), fs::perms::none);
    }
}

// A home reached through symlinked directories, as dotfile managers set it up, gets its
// notice: links above the spool are followed as every tool follows them. A perch directory
// that is a link is a perch, for the scan and for delivery alike.
TEST(hostile_home, home_and_perch_behind_symlinks_get_the_notice) {
    struct Layout {
        const char* name;
        // Lays the pending upgrade under `real` and returns the variables that reach it.
        std::vector<std::pair<std::string, std::string>> (*lay)(const fs::path& sandbox,
                                                                const fs::path& real);
    };
    const Layout layouts[] = {
        {"ZUB_HOME a symlink",
         [](const fs::path& sandbox, const fs::path& real) {
             fs::create_directory_symlink(real, sandbox / "link");
             return std::vector<std::pair<std::string, std::string>>{
                 {"ZUB_HOME", (sandbox / "link").string()}};
         }},
        {"ZUB_HOME through a symlinked parent",
         [](const fs::path& sandbox, const fs::path& real) {
             fs::create_directory_symlink(real.parent_path(), sandbox / "link");
             return std::vector<std::pair<std::string, std::string>>{
                 {"ZUB_HOME", (sandbox / "link" / real.filename()).string()}};
         }},
        {"$HOME/.zub a symlink",
         [](const fs::path& sandbox, const fs::path& real) {
             fs::create_directory(sandbox / "user");
             fs::create_directory_symlink(real, sandbox / "user/.zub");
             return std::vector<std::pair<std::string, std::string>>{
                 {"ZUB_HOME", ""}, {"HOME", (sandbox / "user").string()}};
         }},
        {"a perch directory that is a symlink",
         [](const fs::path& sandbox, const fs::path& real) {
             fs::create_directory(sandbox / "perches");
             fs::rename(perch_dir(real, kPerchId), sandbox / "perches" / kPerchId);
             fs::create_directory_symlink(sandbox / "perches" / kPerchId,
                                          perch_dir(real, kPerchId));
             return std::vector<std::pair<std::string, std::string>>{{"ZUB_HOME", real.string()}};
         }},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const Sandbox sandbox;
        const fs::path real = sandbox.root() / "dotfiles" / "zub";
        fs::create_directories(real);
        lay_pending_upgrade(real);
        const std::string before = snapshot(sentinel_path(real));
        Invocation stop = hook_idle_command(real, kNewVersion);
        for (const auto& [name, value] : layout.lay(sandbox.root(), real)) {
            stop.set_env(name, value);
        }

        check_promise(real, run_hook_idle(stop, session_input()), kDelivered, before);
    }
}

}  // namespace
}  // namespace brox_test
