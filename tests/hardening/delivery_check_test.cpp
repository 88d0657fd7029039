// version-status's delivery check against what the Stop then does. Every row starts from a
// pending upgrade and changes one thing the Stop needs; version-status must name what stands
// in the way exactly when the Stop that follows delivers nothing, and must itself leave the
// home as it was, to the modification time of every entry, and nothing in $TMPDIR.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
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

constexpr uid_t kNobody = 65534;

void build_database(const fs::path& home, const char* sql) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open(spool_path(home, kPerchId).c_str(), &raw);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
    check(rc == SQLITE_OK && sqlite3_exec(raw, sql, nullptr, nullptr, nullptr) == SQLITE_OK,
          "cannot build the database in the spool's place");
}

constexpr const char* kBroxSchema =
    "CREATE TABLE messages(id INTEGER PRIMARY KEY AUTOINCREMENT, from_id TEXT NOT NULL, to_id "
    "TEXT NOT NULL, body TEXT NOT NULL, created_at TEXT NOT NULL)";

// A spool of brox's shape, and a symlink beside it at spool.db<suffix> to a file elsewhere.
void lay_spool_with_link_beside(const fs::path& home, const char* suffix) {
    build_database(home, kBroxSchema);
    write_file(home / "elsewhere", "");
    fs::create_symlink(home / "elsewhere", spool_path(home, kPerchId).string() + suffix);
}

// Whose Stop it is and where it runs.
enum class Runs {
    as_root_or_caller,
    as_nobody,            // in a home the test user keeps, so that nobody cannot write it
    as_nobody_at_home,    // nobody owns the home and all in it, less what `arrange` takes back
    with_private_mounts,  // read-only mounts, set up by `arrange`
};

// The lines are written as with_placeholders() writes them: "<home>" for the home's path.
struct Row {
    const char* name;
    void (*setup)(const fs::path& home);
    const char* blocked_by;  // the whole of delivery.problem; nullptr: nothing stands in the way
    // The Stop's stderr line, less "brox hook-idle: " and its newline; nullptr: stderr stays empty.
    const char* stop_line;
    const char* spool;  // delivery.spool
    Runs runs = Runs::as_root_or_caller;
    // Once the row's user is set: the mounts, or what nobody is not to own.
    void (*arrange)(const fs::path& home) = nullptr;
    const char* home_name = "home";  // the home's directory in the sandbox
    // The Stop's line says `blocked_by` in version-status's words, after what stays pending.
    bool stop_names_it_alike = false;
};

void keep(const fs::path&) {}

constexpr std::string_view kPendingSummary =
    "pending: 1.10.9 -> 1.10.10 (1 release); the next Stop of session test-session announces it "
    "into perch test-brox";
constexpr std::string_view kBlockedSummary =
    "pending, but the next Stop cannot deliver it: 1.10.9 -> 1.10.10 (1 release) into perch "
    "test-brox of session test-session: ";
constexpr std::string_view kStaysPending =
    "the version-change notice 1.10.9 -> 1.10.10 stays pending: ";

// The version-change rows of the spool, counted on a copy of its files: a connection to the
// spool itself would checkpoint the write-ahead log into the database as it closes, and leave
// a spool that brox never leaves.
std::int64_t rows_counted_on_a_copy(const fs::path& home) {
    const fs::path copy_home = home.parent_path() / "copy";
    const fs::path copy = spool_path(copy_home, kPerchId);
    fs::remove_all(copy_home);
    fs::create_directories(copy.parent_path());
    for (const char* suffix : {"", "-wal"}) {
        const fs::path file = spool_path(home, kPerchId).string() + suffix;
        if (fs::exists(file)) fs::copy_file(file, copy.string() + suffix);
    }
    const std::int64_t rows = spool_version_change_count(copy_home, kPerchId);
    fs::remove_all(copy_home);
    return rows;
}

// An announcement leaves spool.db, its table and the row in the -wal beside it, and -shm; the
// sentinel is then set back.
void announce_once(const fs::path& h) {
    run_hook_idle(hook_idle_command(h, kNewVersion), stop_input(kSessionId));
    check(rows_counted_on_a_copy(h) == 1, "the first announcement failed");
    check(fs::file_size(spool_path(h, kPerchId).string() + "-wal") > 0,
          "the announcement left no write-ahead log");
    write_sentinel(h, kOldVersion);
}

void build_compatible_table(const fs::path& h) {
    build_database(h,
                   "CREATE TABLE messages(id INTEGER PRIMARY KEY, from_id TEXT, to_id "
                   "TEXT, body TEXT, created_at TEXT, seen INTEGER)");
}

void give_to_root(const fs::path& path, fs::perms perms) {
    sys_check(::lchown(path.c_str(), 0, 0), "lchown " + path.string());
    fs::permissions(path, perms);
}

constexpr fs::perms kReadable =
    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

const Row kRows[] = {
    {"no spool yet", keep, nullptr, nullptr, "missing"},
    {"an empty spool file", [](const fs::path& h) { write_file(spool_path(h, kPerchId), ""); },
     nullptr, nullptr, "empty"},
    {"another program's table with brox's columns", build_compatible_table, nullptr, nullptr,
     "compatible"},
    {"brox's own spool, with its write-ahead log beside it", announce_once, nullptr, nullptr,
     "brox"},
    // The spool is opened as a file: URI, where these would be syntax unless escaped.
    {"a home whose path holds #, ? and %", build_compatible_table, nullptr, nullptr, "compatible",
     Runs::as_root_or_caller, nullptr, "home #1?a=%41"},
    {"a text file in the spool's place",
     [](const fs::path& h) { write_file(spool_path(h, kPerchId), "someone's notes\n"); },
     "spool <home>/broxery/test-brox/spool.db is not a database: move it aside, and the next "
     "Stop creates a new spool",
     "the version-change notice 1.10.9 -> 1.10.10 stays pending: spool "
     "<home>/broxery/test-brox/spool.db is not a database: move it aside, and the next Stop "
     "creates a new spool",
     "not_a_database", Runs::as_root_or_caller, nullptr, "home", true},
    {"a symlink in the spool's place",
     [](const fs::path& h) {
         write_file(h / "other.db", "");
         fs::create_symlink(h / "other.db", spool_path(h, kPerchId));
     },
     "spool <home>/broxery/test-brox/spool.db is a symlink, which brox does not follow: replace "
     "it with the database itself, or move it aside",
     "the version-change notice 1.10.9 -> 1.10.10 stays pending: spool "
     "<home>/broxery/test-brox/spool.db is a symlink, which brox does not follow: replace it "
     "with the database itself, or move it aside",
     "symlink", Runs::as_root_or_caller, nullptr, "home", true},
    {"a directory in the spool's place",
     [](const fs::path& h) { fs::create_directory(spool_path(h, kPerchId)); },
     "spool <home>/broxery/test-brox/spool.db is not a regular file: move it aside",
     "the version-change notice 1.10.9 -> 1.10.10 stays pending: spool "
     "<home>/broxery/test-brox/spool.db is not a regular file: move it aside",
     "not_regular", Runs::as_root_or_caller, nullptr, "home", true},
    // The files SQLite keeps beside a working spool: the one at fault is named, and the fix
    // never moves the spool itself aside.
    {"a symlink at the spool's write-ahead log",
     [](const fs::path& h) { lay_spool_with_link_beside(h, "-wal"); },
     "spool <home>/broxery/test-brox/spool.db: <home>/broxery/test-brox/spool.db-wal beside it "
     "is a symlink, which brox does not follow: replace the link with the file it points to, "
     "and leave spool.db where it is",
     "the version-change notice 1.10.9 -> 1.10.10 stays pending: spool "
     "<home>/broxery/test-brox/spool.db: <home>/broxery/test-brox/spool.db-wal beside it is a "
     "symlink, which brox does not follow: replace the link with the file it points to, and "
     "leave spool.db where it is",
     "symlink", Runs::as_root_or_caller, nullptr, "home", true},
    {"a symlink at the spool's shared memory",
     [](const fs::path& h) { lay_spool_with_link_beside(h, "-shm"); },
     "spool <home>/broxery/test-brox/spool.db: <home>/broxery/test-brox/spool.db-shm beside it "
     "is a symlink, which brox does not follow: replace the link with the file it points to, "
     "and leave spool.db where it is",
     "the version-change notice 1.10.9 -> 1.10.10 stays pending: spool "
     "<home>/broxery/test-brox/spool.db: <home>/broxery/test-brox/spool.db-shm beside it is a "
     "symlink, which brox does not follow: replace the link with the file it points to, and "
     "leave spool.db where it is",
     "symlink", Runs::as_root_or_caller, nullptr, "home", true},
    {"a symlink at the spool's rollback journal",
     [](const fs::path& h) { lay_spool_with_link_beside(h, "-journal"); },
     "spool <home>/broxery/test-brox/spool.db: <home>/broxery/test-brox/spool.db-journal beside "
     "it is a symlink, which brox does not follow: replace the link with the file it points to, "
     "and leave spool.db where it is",
     "the version-change notice 1.10.9 -> 1.10.10 stays pending: spool "
     "<home>/broxery/test-brox/spool.db: <home>/broxery/test-brox/spool.db-journal beside it is "
     "a symlink, which brox does not follow: replace the link with the file it points to, and "
     "leave spool.db where it is",
     "symlink", Runs::as_root_or_caller, nullptr, "home", true},
    {"a directory at the spool's write-ahead log",
     [](const fs::path& h) {
         build_database(h, kBroxSchema);
         fs::create_directory(h / "broxery/test-brox/spool.db-wal");
     },
     "spool <home>/broxery/test-brox/spool.db: <home>/broxery/test-brox/spool.db-wal beside it "
     "is not a regular file: move it aside, and leave spool.db where it is",
     "the version-change notice 1.10.9 -> 1.10.10 stays pending: spool "
     "<home>/broxery/test-brox/spool.db: <home>/broxery/test-brox/spool.db-wal beside it is not "
     "a regular file: move it aside, and leave spool.db where it is",
     "not_regular", Runs::as_root_or_caller, nullptr, "home", true},
    {"another program's messages table",
     [](const fs::path& h) { build_database(h, "CREATE TABLE messages(topic TEXT)"); },
     "spool <home>/broxery/test-brox/spool.db: its messages table has no column from_id, to_id, "
     "body, created_at, so it belongs to another program and is left as it is: move it aside if "
     "no program needs it there",
     "the version-change notice 1.10.9 -> 1.10.10 stays pending: spool "
     "<home>/broxery/test-brox/spool.db: its messages table has no column from_id, to_id, body, "
     "created_at, so it belongs to another program and is left as it is: move it aside if no "
     "program needs it there",
     "foreign_table", Runs::as_root_or_caller, nullptr, "home", true},
    {"another program's database",
     [](const fs::path& h) { build_database(h, "CREATE TABLE notes(text TEXT)"); },
     "spool <home>/broxery/test-brox/spool.db is another program's database (it holds tables, "
     "but no messages table), so it is left as it is: move it aside if no program needs it there",
     "the version-change notice 1.10.9 -> 1.10.10 stays pending: spool "
     "<home>/broxery/test-brox/spool.db is another program's database (it holds tables, but no "
     "messages table), so it is left as it is: move it aside if no program needs it there",
     "foreign_database", Runs::as_root_or_caller, nullptr, "home", true},
    {"a symlink in the lock file's place",
     [](const fs::path& h) {
         write_file(h / "elsewhere", "");
         fs::create_symlink(h / "elsewhere", h / "last-seen-version.json.lock");
     },
     "the lock file <home>/last-seen-version.json.lock is a symlink, which brox does not follow: "
     "move it aside",
     "the version-change notice 1.10.9 -> 1.10.10 stays pending: open "
     "<home>/last-seen-version.json.lock: Too many levels of symbolic links; "
     "<home>/last-seen-version.json.lock is a symlink, which brox does not follow: move it aside",
     "missing"},
    {"a sentinel that is a symlink",
     [](const fs::path& h) {
         fs::rename(h / "last-seen-version.json", h / "dotfiles-sentinel.json");
         fs::create_symlink(h / "dotfiles-sentinel.json", h / "last-seen-version.json");
     },
     "the sentinel <home>/last-seen-version.json is a symlink, which brox reads but never "
     "writes through: replace the link with a copy of the file it points to, or remove it",
     "the version-change notice 1.10.9 -> 1.10.10 stays pending: the sentinel "
     "<home>/last-seen-version.json is a symlink, which brox reads but never writes through: "
     "replace the link with a copy of the file it points to, or remove it",
     "missing", Runs::as_root_or_caller, nullptr, "home", true},
    {"a home this user cannot write", keep,
     "the home <home> cannot be written (Permission denied), so the sentinel cannot move on; "
     "user 65534 needs write access to <home>",
     "the version-change notice 1.10.9 -> 1.10.10 stays pending: open "
     "<home>/last-seen-version.json.lock: Permission denied; user 65534 needs write access to "
     "<home>",
     "missing", Runs::as_nobody},
    {"a lock file of another user's, readable but not writable",
     [](const fs::path& h) { write_file(h / "last-seen-version.json.lock", ""); },
     "the lock file <home>/last-seen-version.json.lock cannot be opened for writing (Permission "
     "denied); user 65534 needs write access to <home>/last-seen-version.json.lock",
     "the version-change notice 1.10.9 -> 1.10.10 stays pending: open "
     "<home>/last-seen-version.json.lock: Permission denied; user 65534 needs write access to "
     "<home>/last-seen-version.json.lock",
     "missing", Runs::as_nobody_at_home,
     [](const fs::path& h) { give_to_root(h / "last-seen-version.json.lock", kReadable); }},
    {"a spool file that is readable but not writable",
     [](const fs::path& h) { write_file(spool_path(h, kPerchId), ""); },
     "spool <home>/broxery/test-brox/spool.db cannot be opened for reading and writing "
     "(Permission denied); user 65534 needs write access to <home>/broxery/test-brox/spool.db",
     "the version-change notice 1.10.9 -> 1.10.10 stays pending: spool "
     "<home>/broxery/test-brox/spool.db cannot be opened for reading and writing (Permission "
     "denied); user 65534 needs write access to <home>/broxery/test-brox/spool.db",
     "unreadable", Runs::as_nobody_at_home,
     [](const fs::path& h) { fs::permissions(spool_path(h, kPerchId), kReadable); }, "home", true},
    // SQLite needs no new file beside a database in WAL mode whose -wal and -shm are there.
    {"brox's own spool in a perch directory this user cannot write", announce_once, nullptr,
     nullptr, "brox", Runs::as_nobody_at_home,
     [](const fs::path& h) {
         give_to_root(perch_dir(h, kPerchId), fs::perms::owner_all | fs::perms::group_read |
                                                  fs::perms::group_exec | fs::perms::others_read |
                                                  fs::perms::others_exec);
     }},
    {"a read-only home",
     [](const fs::path& h) { write_file(h / "last-seen-version.json.lock", ""); },
     "the home <home> cannot be written (Read-only file system), so the sentinel cannot move on; "
     "<home> is on a read-only file system: make it writable",
     "the version-change notice 1.10.9 -> 1.10.10 stays pending: unlink "
     "<home>/last-seen-version.json.tmp.<pid>: Read-only file system; <home> is on a read-only "
     "file system: make it writable",
     "missing", Runs::with_private_mounts,
     [](const fs::path& h) {
         bind_mount(h, true);
         bind_mount(h / "last-seen-version.json.lock", false);
         bind_mount(perch_dir(h, kPerchId), false);
     }},
    {"a read-only perch directory without a spool", keep,
     "the perch directory <home>/broxery/test-brox cannot be written (Read-only file system); "
     "<home>/broxery/test-brox is on a read-only file system: make it writable",
     "the version-change notice 1.10.9 -> 1.10.10 stays pending: open "
     "<home>/broxery/test-brox/spool.db: Read-only file system; <home>/broxery/test-brox is on a "
     "read-only file system: make it writable",
     "missing", Runs::with_private_mounts,
     [](const fs::path& h) { bind_mount(perch_dir(h, kPerchId), true); }},
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// The invocation run as nobody when the row asks for it.
Invocation as_row_user(Invocation invocation, const Row& row) {
    if (row.runs != Runs::as_nobody && row.runs != Runs::as_nobody_at_home) return invocation;
    std::vector<std::string> args = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                     invocation.program.string()};
    args.insert(args.end(), invocation.args.begin(), invocation.args.end());
    invocation.program = "/usr/bin/setpriv";
    invocation.args = std::move(args);
    return invocation;
}

// Throws CheckFailure at the first broken promise, so that it runs in a forked child too.
void check_row(const fs::path& home, const Row& row) {
    Invocation status =
        version_status_command(home, kNewVersion, {"--session", std::string(kSessionId), "--json"});
    // Where version-status may copy the spool to read its log, and must remove the copy.
    const fs::path tmp = home.parent_path() / "tmp";
    fs::create_directory(tmp);
    fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit);
    status.set_env("TMPDIR", tmp.string());
    const std::string before = tree_snapshot(home);
    const CapturedOutput report = run_and_capture(as_row_user(status, row), "");
    check_eq(tree_snapshot(home), before, "version-status changed the home");
    check_eq(tree_snapshot(tmp), "", "version-status left files in $TMPDIR");
    check(report.status.code() == 0, "version-status failed: " + report.stderr_bytes);

    const auto json = nlohmann::json::parse(report.stdout_bytes);
    check_eq(json["verdict"].get<std::string>(), "pending", "verdict");
    check_eq(json["delivery"]["spool"].get<std::string>(), row.spool, "delivery.spool");
    const std::string summary = with_placeholders(json["summary"].get<std::string>(), home);
    const std::string where = "<home> is " + home.string();
    if (row.blocked_by == nullptr) {
        check(json["delivery"]["problem"].is_null(),
              "nothing stands in the way, yet: " + json["delivery"].dump());
        check_eq(summary, kPendingSummary, "summary");
    } else {
        const std::string problem = json["delivery"]["problem"].is_string()
                                        ? json["delivery"]["problem"].get<std::string>()
                                        : "(none)";
        check_eq(with_placeholders(problem, home), row.blocked_by, "delivery.problem; " + where);
        check_eq(summary, std::string(kBlockedSummary) + row.blocked_by, "summary; " + where);
    }

    const std::string sentinel_before = read_sentinel(home).value_or("(none)");
    const CapturedOutput stop = run_hook_idle(
        as_row_user(hook_idle_command(home, kNewVersion), row), stop_input(kSessionId));
    check(stop.status.code() == 0 && stop.stdout_bytes.empty(), "the Stop must exit 0 quietly");
    check_eq(with_placeholders(stop.stderr_bytes, home),
             row.stop_line == nullptr ? "" : "brox hook-idle: " + std::string(row.stop_line) + "\n",
             "the Stop's stderr; " + where);
    const std::int64_t rows = spool_version_change_count(home, kPerchId);
    if (row.blocked_by == nullptr) {
        check_eq(rows, std::string_view(row.spool) == "brox" ? 2 : 1,
                 "the Stop must deliver what version-status said it would");
        check_eq(read_sentinel(home).value_or("(none)"), sentinel_text(kNewVersion),
                 "the sentinel must move on");
    } else {
        check_eq(rows, 0, "the Stop delivered what version-status said it could not");
        check_eq(read_sentinel(home).value_or("(none)"), sentinel_before, "the sentinel must stay");
        check(
            row.stop_line != nullptr && std::string_view(row.stop_line).starts_with(kStaysPending),
            "the Stop must say the notice stays pending");
        if (row.stop_names_it_alike) {
            check_eq(row.stop_line, std::string(kStaysPending) + row.blocked_by,
                     "the Stop must name what version-status named");
        }
    }
}

class delivery_check : public ::testing::TestWithParam<Row> {};

TEST_P(delivery_check, names_what_stops_the_stop_exactly_when_the_stop_delivers_nothing) {
    const Row& row = GetParam();
    const Sandbox sandbox;
    const fs::path home = sandbox.root() / row.home_name;
    fs::create_directory(home);
    lay_pending_upgrade(home);
    if (row.runs == Runs::as_nobody || row.runs == Runs::as_nobody_at_home) {
        if (::geteuid() != 0) GTEST_SKIP() << "only root can run brox as nobody";
        if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv to drop root with";
    }
    row.setup(home);

    switch (row.runs) {
        case Runs::as_root_or_caller:
            check_row(home, row);
            break;
        case Runs::as_nobody:
        case Runs::as_nobody_at_home: {
            // nobody may read everything and write the perch, and at home the home too.
            const fs::path owned = row.runs == Runs::as_nobody ? perch_dir(home, kPerchId) : home;
            for (const auto& entry : fs::recursive_directory_iterator(owned)) {
                sys_check(::lchown(entry.path().c_str(), kNobody, kNobody), "lchown");
            }
            sys_check(::chown(owned.c_str(), kNobody, kNobody), "chown");
            fs::permissions(sandbox.root(),
                            fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
            if (row.arrange != nullptr) row.arrange(home);
            check_row(home, row);
            break;
        }
        case Runs::with_private_mounts: {
            const IsolatedRun run = run_with_private_mounts([&] {
                row.arrange(home);
                check_row(home, row);
            });
            if (run.outcome == IsolatedOutcome::unsupported) {
                GTEST_SKIP() << "this machine allows no private mounts: " << run.message;
            }
            if (run.outcome != IsolatedOutcome::passed) ADD_FAILURE() << run.message;
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(rows, delivery_check, ::testing::ValuesIn(kRows), [](const auto& info) {
    std::string name;
    for (char c : std::string(info.param.name)) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
});

}  // namespace
}  // namespace brox_test
