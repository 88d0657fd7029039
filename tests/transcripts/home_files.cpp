/*
 * Puts real files, links, modes, databases and locks on disk for the commands under test to run
 * into. Most functions finish their work and leave nothing open; hold_write_lock and
 * hold_sentinel_lock instead return an owner, and the lock lasts as long as that owner does. The
 * database helpers build on each other: make_brox_spool goes through make_database, and
 * damage_database expects a database that is already there.
 */
#include "home_files.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "fixtures.h"
#include "sys_check.h"

namespace brox_test {
namespace fs = std::filesystem;

void lay_home(const fs::path& home, std::string_view last_seen) {
    lay_perch_and_changelog(home, kPerchId);
    // An empty version means no sentinel file at all, which is a first install, and not a sentinel
    // with empty text.
    if (!last_seen.empty()) write_sentinel(home, last_seen);
}

void lay_perch_record(const fs::path& home, std::string_view id, std::string_view info,
                      bool ready) {
    const fs::path dir = perch_dir(home, id);
    fs::create_directories(dir);
    // Written as given, without parsing, so a setup can lay a malformed record.
    write_file(dir / "info.json", info);
    if (ready) write_file(dir / "ready", "");
}

void lay_perch(const fs::path& home, std::string_view id, std::string_view session, long long pid,
               bool ready) {
    write_perch(home, id, session, pid);
    // write_perch is used for the whole record, and its ready file is then taken away.
    if (!ready) fs::remove(perch_dir(home, id) / "ready");
}

void lay_live_perch(const fs::path& home, std::string_view id, std::string_view session) {
    // The test's own pid belongs to a process that is running for as long as the test does.
    write_perch(home, id, session, ::getpid(), "live", "live");
    fs::create_directories(perch_dir(home, std::string(id) + "-psyche"));
}

void make_symlink(const fs::path& target, const fs::path& link) {
    fs::create_symlink(target, link);
}

void make_fifo(const fs::path& path) {
    sys_check(::mkfifo(path.c_str(), 0644), "mkfifo " + path.string());
}

void set_mode(const fs::path& path, mode_t mode) {
    sys_check(::chmod(path.c_str(), mode), "chmod " + path.string());
}

void make_database(const fs::path& path, std::string_view sql) {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open(path.c_str(), &raw);
    // Owns the handle before the result is checked, because sqlite3_open can hand back a
    // connection even when it fails, and that too must be closed.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
    if (opened != SQLITE_OK) throw std::runtime_error("sqlite3_open " + path.string());
    char* message = nullptr;
    if (sqlite3_exec(db.get(), std::string(sql).c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The text is copied before sqlite3_free releases it; SQLite may also leave the pointer
        // null.
        const std::string what = message != nullptr ? message : "unknown error";
        sqlite3_free(message);
        throw std::runtime_error("sqlite3_exec in " + path.string() + ": " + what);
    }
}

void make_brox_spool(const fs::path& path, bool wal) {
    make_database(path, std::string(wal ? "PRAGMA journal_mode=WAL;" : "") +
                            "CREATE TABLE messages(id INTEGER PRIMARY KEY AUTOINCREMENT, from_id "
                            "TEXT NOT NULL, to_id TEXT NOT NULL, body TEXT NOT NULL, created_at "
                            "TEXT NOT NULL); CREATE INDEX messages_from_id_id ON "
                            "messages(from_id, id);");
}

void damage_database(const fs::path& path) {
    // Page 1's b-tree header, which every look at the schema reads first.
    UniqueFd fd(sys_check(::open(path.c_str(), O_WRONLY | O_CLOEXEC), "open " + path.string()));
    const std::string garbage(8, '\xff');
    // Offset 100 is just past the file header, which stays whole: the file still passes for a
    // database, but bytes 100 to 107 no longer describe a valid page.
    sys_check(::pwrite(fd.get(), garbage.data(), garbage.size(), 100), "pwrite " + path.string());
    fd.close("close " + path.string());
}

// BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write. Dropping the
// last copy of the pointer closes the connection, which rolls the transaction back and frees the
// lock.
std::shared_ptr<void> hold_write_lock(const fs::path& path) {
    sqlite3* raw = nullptr;
    if (sqlite3_open(path.c_str(), &raw) != SQLITE_OK) {
        // No owner exists yet on this path, so the handle is closed by hand.
        sqlite3_close(raw);
        throw std::runtime_error("sqlite3_open " + path.string());
    }
    std::shared_ptr<void> db(raw, [](void* held) { sqlite3_close(static_cast<sqlite3*>(held)); });
    if (sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw std::runtime_error("BEGIN IMMEDIATE in " + path.string());
    }
    return db;
}

fs::path spool_of(const fs::path& home) {
    return perch_dir(home, kPerchId) / "spool.db";
}

void age_record(const fs::path& record, long long seconds) {
    std::ifstream in(record, std::ios::binary);
    // The ordered type keeps the keys in their order when the record is written back.
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    // 3600 gives an hour ago, and -60 gives a minute from now.
    const std::time_t then = std::time(nullptr) - seconds;
    std::tm tm{};
    ::gmtime_r(&then, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    json["time"] = text;
    write_file(record, json.dump() + "\n");
    // Set after write_file, which would otherwise move the file's time back to the present. Zero
    // nanoseconds match the whole seconds in the text.
    const timespec times[2] = {{then, 0}, {then, 0}};
    sys_check(::utimensat(AT_FDCWD, record.c_str(), times, AT_SYMLINK_NOFOLLOW),
              "utimensat " + record.string());
}

UniqueFd hold_sentinel_lock(const fs::path& home) {
    const fs::path lock = sentinel_path(home).string() + ".lock";
    // O_CLOEXEC keeps commands started meanwhile from inheriting the descriptor; an flock lasts
    // until its last copy is closed, so an heir would prolong it.
    UniqueFd fd(sys_check(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600),
                          "open " + lock.string()));
    sys_check(::flock(fd.get(), LOCK_EX), "flock " + lock.string());
    return fd;
}

}  // namespace brox_test
