// "pending, but the next Stop cannot deliver it": each thing the delivery check names, and what
// the Stop then says. The Stop must name what version-status named.

#include <unistd.h>

#include <filesystem>

#include "fixtures.h"
#include "home_files.h"
#include "private_mounts.h"
#include "setups.h"

namespace brox_test {
namespace {
namespace fs = std::filesystem;

// Must stay above kReportStopReport, whose initialiser reads it: globals in one file are built in
// the order they are defined, so the other order would copy a string that does not exist yet.
const std::string S(kSessionId);

// What the report says, what the Stop then says, and the report after it.
const std::vector<Step> kReportStopReport = {session_status(), stop(S), session_status()};

// The suffix is added to the sentinel's whole file name, with its extension kept.
// hold_sentinel_lock in home_files.cpp builds the same path by hand, so the two have to change
// together.
fs::path lock_of(const fs::path& home) {
    return sentinel_path(home).string() + ".lock";
}

// The directory spool_of puts spool.db in. A mode or a mount laid on it therefore decides whether
// SQLite can create the spool or its sibling files there.
fs::path perch_of(const fs::path& home) {
    return perch_dir(home, kPerchId);
}

// A pending upgrade whose delivery meets what `lay` adds.
Setup blocked(std::string name, std::string about, std::function<void(const fs::path&)> lay,
              std::vector<Step> steps = kReportStopReport, Runs runs = Runs::as_caller) {
    // Has no parameter for a mount or for variables, so a setup that needs either is written out
    // in full. `lay` is moved twice, into the closure here and from there into the setup, as it
    // has to outlive this call.
    return {.name = std::move(name),
            .about = std::move(about),
            .lay =
                [lay = std::move(lay)](const fs::path& h) {
                    // The plain home comes first, because the callbacks build on it: set_mode on
                    // the perch directory, for one, fails if that directory is not there yet. The
                    // sentinel gets lay_home's default, 1.10.9, which is what leaves the upgrade
                    // pending.
                    lay_home(h);
                    lay(h);
                },
            .steps = std::move(steps),
            .runs = runs};
}

// A change to the files beside the spool, between the commands.
Step beside_spool(std::string note, std::function<void(const fs::path& spool)> change) {
    // The spool's path is worked out when the step runs, from the stage's home, as no home is
    // known yet while the list of setups is being built.
    return act(std::move(note),
               [change = std::move(change)](Stage& stage) { change(spool_of(stage.home)); });
}

// Takes away what stands at the three names SQLite uses beside a database and leaves the database
// itself. The steps call it before they lay the next obstacle, so that one sibling at a time is
// out of order and what the Stop says can be put down to that one.
void clear_beside(const fs::path& spool) {
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        // Joined as text, since operator/ would make a child of the file: spool.db and -wal have
        // to give spool.db-wal.
        const fs::path sibling = spool.string() + suffix;
        // symlink_status looks at the link itself, so a link takes the other branch and what it
        // points to stays as it is. A missing sibling gives not_found here and does not throw.
        if (fs::is_directory(fs::symlink_status(sibling))) {
            fs::remove_all(sibling);
        } else {
            // Removes a file, a FIFO or a link, and returns false without an error where nothing
            // stands. That lets the loop try all three names though usually one is taken.
            fs::remove(sibling);
        }
    }
}

}  // namespace

// The order goes from the outside in: the sentinel and its home, the lock file, spool.db itself,
// the files beside it, the perch directory, and last a lock held by someone else. Setups that rest
// on permission bits ask for Runs::without_privileges, because root passes over those bits and
// would meet no obstacle. Setups that mount something ask for Runs::on_private_mounts.
std::vector<Setup> delivery_setups() {
    return {
        {.name = "delivery_linked_sentinel",
         .about = "pending, but the sentinel is a symlink, which the Stop cannot move on",
         .lay =
             [](const fs::path& h) {
                 // The empty version keeps lay_home from writing a sentinel. With one in place,
                 // making the symlink further down would fail because the name is taken.
                 lay_home(h, "");
                 fs::create_directory(h / "dotfiles");
                 // The link leads to a well-formed sentinel of an older version, so the upgrade is
                 // still pending when read through it. The link is the one thing out of order.
                 write_file(h / "dotfiles" / "last-seen-version.json", sentinel_text(kOldVersion));
                 // A relative target is resolved from the directory the link stands in, not from
                 // the working directory of the test.
                 make_symlink("dotfiles/last-seen-version.json", sentinel_path(h));
             },
         .steps = {session_status(), session_status({"--json"}), stop(S), session_status(),
                   remind("1.10.8")}},
        blocked(
            "delivery_home_not_writable", "pending, but the home may not be written",
            [](const fs::path& h) { set_mode(h, 0555); },
            {session_status(), session_status({"--json"}), stop(S), session_status(),
             remind("1.10.8")},
            Runs::without_privileges),
        {.name = "delivery_home_read_only",
         .about = "pending, but the home is on a read-only file system",
         .lay = [](const fs::path& h) { lay_home(h); },
         .steps = {session_status(), stop(S), session_status(), remind("1.10.8")},
         .runs = Runs::on_private_mounts,
         .mount = [](const fs::path& h) { bind_mount(h, true); }},
        {.name = "first_install_read_only",
         .about = "first install on a read-only file system: the sentinel cannot be recorded",
         .lay = [](const fs::path& h) { lay_home(h, ""); },
         .steps = {session_status(), stop(S), session_status()},
         .runs = Runs::on_private_mounts,
         .mount = [](const fs::path& h) { bind_mount(h, true); }},
        blocked("delivery_lock_symlink", "pending, but a symlink stands in the lock file's place",
                [](const fs::path& h) { make_symlink("elsewhere.lock", lock_of(h)); },
                {session_status(), stop(S), session_status(), remind("1.10.8")}),
        blocked("delivery_lock_directory",
                "pending, but a directory stands in the lock file's place",
                [](const fs::path& h) { fs::create_directory(lock_of(h)); },
                {session_status(), stop(S), remind("1.10.8")}),
        blocked(
            "delivery_lock_not_writable", "pending, but the lock file may not be written",
            [](const fs::path& h) {
                // The file has to exist before its mode is taken down. Left out, the Stop would be
                // free to create the lock itself and nothing would be in its way.
                write_file(lock_of(h), "");
                // 0444 takes the write bit from the owner too, so owning the file does not help
                // the Stop. It can still be opened for reading.
                set_mode(lock_of(h), 0444);
            },
            {session_status(), stop(S), remind("1.10.8")}, Runs::without_privileges),
        blocked("spool_symlink", "pending, but spool.db is a symlink",
                [](const fs::path& h) {
                    // A complete spool stands at the far end, so a command that followed the link
                    // would find nothing wrong there. The link itself is what the check has to
                    // notice.
                    make_brox_spool(h / "spool-elsewhere.db");
                    // Counted from the link's own directory, <home>/broxery/<id>: two steps up is
                    // the home, where spool-elsewhere.db was just made.
                    make_symlink("../../spool-elsewhere.db", spool_of(h));
                },
                {session_status(), session_status({"--json"}), stop(S), session_status()}),
        blocked("spool_directory", "pending, but spool.db is a directory",
                [](const fs::path& h) { fs::create_directory(spool_of(h)); }),
        blocked("spool_not_a_database", "pending, but spool.db is no database",
                [](const fs::path& h) {
                    std::string text;
                    // 64 lines of 37 bytes make 2368 bytes, well past SQLite's 100-byte file
                    // header. The length matters: SQLite takes an empty file for a new database,
                    // as in spool_empty_file, but refuses a full header that does not begin with
                    // its own signature.
                    for (int i = 0; i < 64; ++i) text += "a line of notes where the spool goes\n";
                    write_file(spool_of(h), text);
                }),
        blocked("spool_damaged", "pending, but spool.db is a damaged database",
                [](const fs::path& h) {
                    // The schema must be in the main file before the damage is done. This works
                    // because make_brox_spool closes its connection and, without `wal`, leaves no
                    // log from which page 1 could be read instead.
                    make_brox_spool(spool_of(h));
                    damage_database(spool_of(h));
                }),
        blocked("spool_foreign_table",
                "pending, but spool.db has a messages table without brox's columns",
                [](const fs::path& h) {
                    // The table has the right name but lacks from_id, to_id, body and created_at,
                    // so a look at the name alone would pass it and the insert would then fail.
                    make_database(spool_of(h),
                                  "CREATE TABLE messages(id INTEGER PRIMARY KEY, text TEXT)");
                }),
        blocked("spool_foreign_database",
                "pending, but spool.db is another program's database, without messages",
                [](const fs::path& h) {
                    // A sound database that already holds a table. That sets it apart from the
                    // empty file of spool_empty_file, which the Stop may set up.
                    make_database(spool_of(h),
                                  "CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT)");
                }),
        blocked("spool_compatible",
                "pending into another program's messages table that has brox's columns",
                [](const fs::path& h) {
                    // Has the four columns make_brox_spool gives a message, but no NOT NULL, no
                    // AUTOINCREMENT and no index. The extra column, read, may be null, so an
                    // insert that does not name it still succeeds.
                    make_database(spool_of(h),
                                  "CREATE TABLE messages(id INTEGER PRIMARY KEY, from_id TEXT, "
                                  "to_id TEXT, body TEXT, created_at TEXT, read INTEGER)");
                }),
        blocked("spool_empty_file", "pending into an empty spool.db, which the Stop sets up",
                [](const fs::path& h) { write_file(spool_of(h), ""); },
                {session_status({"--json"}), stop(S), session_status()}),
        {.name = "spool_in_write_ahead_log",
         .about = "pending into a spool whose table and rows are still in its write-ahead log, "
                  "as brox leaves it; the report reads a private copy under TMPDIR",
         .lay = [](const fs::path& h) { lay_home(h); },
         .steps = {stop(S),
                   act("the sentinel is set back by hand",
                       [](Stage& stage) { write_sentinel(stage.home, kOldVersion); }),
                   session_status({"--json"}), stop(S), session_status()}},
        blocked("spool_sibling_symlinks",
                "pending, but a symlink stands beside a real spool.db, at -wal, -shm or -journal",
                [](const fs::path& h) {
                    // Made before the link, so that SQLite does not meet the link while it creates
                    // the table.
                    make_brox_spool(spool_of(h));
                    // Nothing is ever made at the target, so the link dangles. A test that follows
                    // links would report the name as free.
                    make_symlink("elsewhere", spool_of(h).string() + "-wal");
                },
                {session_status(), session_status({"--json"}), stop(S),
                 beside_spool("the link moves to spool.db-shm",
                              [](const fs::path& spool) {
                                  // Without this the -wal link would still be there, and the next
                                  // report could be about either link.
                                  clear_beside(spool);
                                  make_symlink("elsewhere", spool.string() + "-shm");
                              }),
                 session_status(), stop(S),
                 beside_spool("the link moves to spool.db-journal",
                              [](const fs::path& spool) {
                                  clear_beside(spool);
                                  make_symlink("elsewhere", spool.string() + "-journal");
                              }),
                 session_status(), stop(S),
                 beside_spool("the link is removed",
                              [](const fs::path& spool) { clear_beside(spool); }),
                 session_status(), stop(S)}),
        blocked(
            "spool_sibling_not_regular",
            "pending, but a directory or a FIFO stands beside spool.db; beside a spool.db that is "
            "still missing, too",
            [](const fs::path& h) {
                // Later steps delete this spool and leave the FIFO, which gives the case of a bad
                // sibling with no database beside it.
                make_brox_spool(spool_of(h));
                // This is the sibling that sends clear_beside into its remove_all branch.
                fs::create_directory(spool_of(h).string() + "-wal");
            },
            {session_status(), stop(S),
             beside_spool("a FIFO at spool.db-shm instead",
                          [](const fs::path& spool) {
                              clear_beside(spool);
                              // Opening a FIFO to read waits until some writer opens it, so a
                              // command that opened the name before looking at its type could hang
                              // here instead of reporting.
                              make_fifo(spool.string() + "-shm");
                          }),
             session_status(), stop(S),
             beside_spool("spool.db removed, the FIFO left",
                          [](const fs::path& spool) { fs::remove(spool); }),
             session_status(), stop(S)}),
        blocked(
            "spool_no_file_access", "pending, but spool.db may not be written",
            [](const fs::path& h) {
                // The table and index are complete and readable, which leaves the missing write
                // permission as the sole obstacle.
                make_brox_spool(spool_of(h));
                set_mode(spool_of(h), 0444);
            },
            kReportStopReport, Runs::without_privileges),
        blocked(
            "perch_directory_not_writable",
            "pending, but the perch directory may not be written, and there is no spool yet",
            [](const fs::path& h) { set_mode(perch_of(h), 0555); }, kReportStopReport,
            Runs::without_privileges),
        {.name = "perch_directory_read_only",
         .about = "pending, but the perch directory is on a read-only file system",
         .lay = [](const fs::path& h) { lay_home(h); },
         .steps = kReportStopReport,
         .runs = Runs::on_private_mounts,
         .mount = [](const fs::path& h) { bind_mount(perch_of(h), true); }},
        {.name = "spool_file_system_full",
         .about = "pending, but the perch directory's file system is full; version-status cannot "
                  "see that coming",
         .lay = [](const fs::path& h) { lay_home(h); },
         .steps = kReportStopReport,
         .runs = Runs::on_private_mounts,
         .mount =
             [](const fs::path& h) {
                 // The mount hides the perch that lay_home wrote below it, so the record is
                 // written again on top. 8 KiB is too little for a new spool: the table, its
                 // index, sqlite_sequence and the schema take a page each, 16 KiB at SQLite's
                 // default page size of 4096 bytes.
                 mount_tmpfs(perch_of(h), "size=8k");
                 // Mounted in a child of the test: the perch's owner is the test itself.
                 write_perch(h, kPerchId, kSessionId, ::getppid());
             }},
        blocked(
            "spool_locked",
            "pending, but another process holds the spool's write lock for longer "
            "than the Stop waits (5 s)",
            [](const fs::path& h) { make_brox_spool(spool_of(h), true); },
            {act("another process takes the spool's write lock",
                 [](Stage& stage) { stage.kept.push_back(hold_write_lock(spool_of(stage.home))); }),
             session_status(), stop(S), session_status()}),
    };
}

}  // namespace brox_test
