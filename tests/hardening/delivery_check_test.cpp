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

// The paths are written as with_placeholders() writes them: "<home>" for the home's path. The
// words of each line are the transcripts' (delivery_*.txt, spool_*.txt); a row holds what they
// must name.
struct Row {
    const char* name;
    void (*setup)(const fs::path& home);
    const char* spool;  // delivery.spool
    // The file or directory that stands in the way, which version-status's delivery.problem and
    // the Stop's line both name; nullptr: nothing stands in the way, and the Stop delivers.
    const char* blocked_at = nullptr;
    // The system's words for the cause, which both name too; nullptr: no error of the system.
    const char* error = nullptr;
    // The Stop's line ends with version-status's delivery.problem, word for word.
    bool stop_names_it_alike = false;
    Runs runs = Runs::as_root_or_caller;
    // Once the row's user is set: the mounts, or what nobody is not to own.
    void (*arrange)(const fs::path& home) = nullptr;
    const char* home_name = "home";  // the home's directory in the sandbox
};

void keep(const fs::path&) {}

constexpr std::string_view kTransition = "1.10.9 -> 1.10.10";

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
    {.name = "no spool yet", .setup = keep, .spool = "missing"},
    {.name = "an empty spool file",
     .setup = [](const fs::path& h) { write_file(spool_path(h, kPerchId), ""); },
     .spool = "empty"},
    {.name = "another program's table with brox's columns",
     .setup = build_compatible_table,
     .spool = "compatible"},
    {.name = "brox's own spool, with its write-ahead log beside it",
     .setup = announce_once,
     .spool = "brox"},
    // The spool is opened as a file: URI, where these would be syntax unless escaped.
    {.name = "a home whose path holds #, ? and %",
     .setup = build_compatible_table,
     .spool = "compatible",
     .home_name = "home #1?a=%41"},
    {.name = "a text file in the spool's place",
     .setup = [](const fs::path& h) { write_file(spool_path(h, kPerchId), "someone's notes\n"); },
     .spool = "not_a_database",
     .blocked_at = "<home>/broxery/test-brox/spool.db",
     .stop_names_it_alike = true},
    {.name = "a symlink in the spool's place",
     .setup =
         [](const fs::path& h) {
             write_file(h / "other.db", "");
             fs::create_symlink(h / "other.db", spool_path(h, kPerchId));
         },
     .spool = "symlink",
     .blocked_at = "<home>/broxery/test-brox/spool.db",
     .stop_names_it_alike = true},
    {.name = "a directory in the spool's place",
     .setup = [](const fs::path& h) { fs::create_directory(spool_path(h, kPerchId)); },
     .spool = "not_regular",
     .blocked_at = "<home>/broxery/test-brox/spool.db",
     .stop_names_it_alike = true},
    // The files SQLite keeps beside a working spool: the one at fault is named.
    {.name = "a symlink at the spool's write-ahead log",
     .setup = [](const fs::path& h) { lay_spool_with_link_beside(h, "-wal"); },
     .spool = "symlink",
     .blocked_at = "<home>/broxery/test-brox/spool.db-wal",
     .stop_names_it_alike = true},
    {.name = "a symlink at the spool's shared memory",
     .setup = [](const fs::path& h) { lay_spool_with_link_beside(h, "-shm"); },
     .spool = "symlink",
     .blocked_at = "<home>/broxery/test-brox/spool.db-shm",
     .stop_names_it_alike = true},
    {.name = "a symlink at the spool's rollback journal",
     .setup = [](const fs::path& h) { lay_spool_with_link_beside(h, "-journal"); },
     .spool = "symlink",
     .blocked_at = "<home>/broxery/test-brox/spool.db-journal",
     .stop_names_it_alike = true},
    {.name = "a directory at the spool's write-ahead log",
     .setup =
         [](const fs::path& h) {
             build_database(h, kBroxSchema);
             fs::create_directory(h / "broxery/test-brox/spool.db-wal");
         },
     .spool = "not_regular",
     .blocked_at = "<home>/broxery/test-brox/spool.db-wal",
     .stop_names_it_alike = true},
    {.name = "another program's messages table",
     .setup = [](const fs::path& h) { build_database(h, "CREATE TABLE messages(topic TEXT)"); },
     .spool = "foreign_table",
     .blocked_at = "<home>/broxery/test-brox/spool.db",
     .stop_names_it_alike = true},
    {.name = "another program's database",
     .setup = [](const fs::path& h) { build_database(h, "CREATE TABLE notes(text TEXT)"); },
     .spool = "foreign_database",
     .blocked_at = "<home>/broxery/test-brox/spool.db",
     .stop_names_it_alike = true},
    {.name = "a symlink in the lock file's place",
     .setup =
         [](const fs::path& h) {
             write_file(h / "elsewhere", "");
             fs::create_symlink(h / "elsewhere", h / "last-seen-version.json.lock");
         },
     .spool = "missing",
     .blocked_at = "<home>/last-seen-version.json.lock"},
    {.name = "a sentinel that is a symlink",
     .setup =
         [](const fs::path& h) {
             fs::rename(h / "last-seen-version.json", h / "dotfiles-sentinel.json");
             fs::create_symlink(h / "dotfiles-sentinel.json", h / "last-seen-version.json");
         },
     .spool = "missing",
     .blocked_at = "<home>/last-seen-version.json",
     .stop_names_it_alike = true},
    {.name = "a home this user cannot write",
     .setup = keep,
     .spool = "missing",
     .blocked_at = "<home>",
     .error = "Permission denied",
     .runs = Runs::as_nobody},
    {.name = "a lock file of another user's, readable but not writable",
     .setup = [](const fs::path& h) { write_file(h / "last-seen-version.json.lock", ""); },
     .spool = "missing",
     .blocked_at = "<home>/last-seen-version.json.lock",
     .error = "Permission denied",
     .runs = Runs::as_nobody_at_home,
     .arrange =
         [](const fs::path& h) { give_to_root(h / "last-seen-version.json.lock", kReadable); }},
    {.name = "a spool file that is readable but not writable",
     .setup = [](const fs::path& h) { write_file(spool_path(h, kPerchId), ""); },
     .spool = "unreadable",
     .blocked_at = "<home>/broxery/test-brox/spool.db",
     .error = "Permission denied",
     .stop_names_it_alike = true,
     .runs = Runs::as_nobody_at_home,
     .arrange = [](const fs::path& h) { fs::permissions(spool_path(h, kPerchId), kReadable); }},
    // SQLite needs no new file beside a database in WAL mode whose -wal and -shm are there.
    {.name = "brox's own spool in a perch directory this user cannot write",
     .setup = announce_once,
     .spool = "brox",
     .runs = Runs::as_nobody_at_home,
     .arrange =
         [](const fs::path& h) {
             give_to_root(perch_dir(h, kPerchId),
                          fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
         }},
    {.name = "a read-only home",
     .setup = [](const fs::path& h) { write_file(h / "last-seen-version.json.lock", ""); },
     .spool = "missing",
     .blocked_at = "<home>",
     .error = "Read-only file system",
     .runs = Runs::with_private_mounts,
     .arrange =
         [](const fs::path& h) {
             bind_mount(h, true);
             bind_mount(h / "last-seen-version.json.lock", false);
             bind_mount(perch_dir(h, kPerchId), false);
         }},
    {.name = "a read-only perch directory without a spool",
     .setup = keep,
     .spool = "missing",
     .blocked_at = "<home>/broxery/test-brox",
     .error = "Read-only file system",
     .runs = Runs::with_private_mounts,
     .arrange = [](const fs::path& h) { bind_mount(perch_dir(h, kPerchId), true); }},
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

constexpr std::size_t npos = std::string::npos;

// What stands in the way is named: its path, and the system's words for the cause.
void check_names(const std::string& text, const Row& row, const std::string& what) {
    check(text.find(row.blocked_at) != npos, what + " must name " + row.blocked_at + ": " + text);
    if (row.error != nullptr) {
        check(text.find(row.error) != npos, what + " must say " + row.error + ": " + text);
    }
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
    const std::string where = "; <home> is " + home.string();
    std::string problem;
    if (row.blocked_at == nullptr) {
        check(json["delivery"]["problem"].is_null(),
              "nothing stands in the way, yet: " + json["delivery"].dump());
        check(summary.starts_with("pending: ") && summary.find("perch test-brox") != npos,
              "the summary must say the next Stop announces into the perch: " + summary);
    } else {
        check(json["delivery"]["problem"].is_string(),
              "version-status names nothing in the way: " + json["delivery"].dump());
        problem = with_placeholders(json["delivery"]["problem"].get<std::string>(), home);
        check_names(problem, row, "delivery.problem" + where);
        check(summary.ends_with(": " + problem),
              "the summary must end with what stands in the way: " + summary);
    }

    const std::string sentinel_before = read_sentinel(home).value_or("(none)");
    const CapturedOutput stop = run_hook_idle(
        as_row_user(hook_idle_command(home, kNewVersion), row), stop_input(kSessionId));
    check(stop.status.code() == 0 && stop.stdout_bytes.empty(), "the Stop must exit 0 quietly");
    const std::string said = with_placeholders(stop.stderr_bytes, home);
    const std::int64_t rows = spool_version_change_count(home, kPerchId);
    if (row.blocked_at == nullptr) {
        check_eq(said, "", "the Stop's stderr" + where);
        check_eq(rows, std::string_view(row.spool) == "brox" ? 2 : 1,
                 "the Stop must deliver what version-status said it would");
        check_eq(read_sentinel(home).value_or("(none)"), sentinel_text(kNewVersion),
                 "the sentinel must move on");
    } else {
        check_eq(rows, 0, "the Stop delivered what version-status said it could not");
        check_eq(read_sentinel(home).value_or("(none)"), sentinel_before, "the sentinel must stay");
        check(said.starts_with("brox hook-idle: ") && said.ends_with("\n") &&
                  said.find('\n') == said.size() - 1,
              "the Stop must say one line: " + said);
        const std::string line = said.substr(0, said.size() - 1);
        check(line.find(kTransition) != npos, "the Stop's line must name the notice: " + line);
        check_names(line, row, "the Stop's line" + where);
        if (row.stop_names_it_alike) {
            check(line.ends_with(": " + problem),
                  "the Stop must name what version-status named: " + line);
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
