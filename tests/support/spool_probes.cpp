/*
 * Answers questions about a perch's SQLite spool: how many version-change rows it holds, what the
 * newest one says, whether the file is sound and whether the index is there. Each probe opens its
 * own connection through open_existing, runs one query and closes it again, so calls share no
 * state. Database and Statement own the SQLite handles, and declaring the statement after the
 * database makes it end first. The two counting probes differ on a spool that cannot be read: one
 * reports 0, the other nothing.
 */
#include "spool_probes.h"

#include <sqlite3.h>

#include <memory>
#include <system_error>

#include "text.h"

namespace brox_test {

namespace {

// sqlite3_close refuses with SQLITE_BUSY and leaves the connection open while a statement on it is
// unfinalized, so each Statement must end before its Database.
struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

constexpr const char* kCountQuery =
    "SELECT COUNT(*) FROM messages WHERE from_id = 'version-change'";
// first_row binds the perch id to ?1 here; kCountQuery has no parameter, so the id passed along
// with it is ignored.
constexpr const char* kCountToPerchQuery =
    "SELECT COUNT(*) FROM messages WHERE from_id = 'version-change' AND to_id = ?1";
// Yields one row even in a database without tables, because both subqueries are counts: 1, 0 is a
// table without the index, and 0, 0 is no table.
constexpr const char* kSchemaQuery =
    "SELECT (SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'messages'), "
    "(SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'messages_from_id_id')";
constexpr const char* kLatestBodyQuery =
    "SELECT body FROM messages WHERE from_id = 'version-change' ORDER BY id DESC LIMIT 1";

// The spool is opened only when something is already there: opening
// creates a missing database file, and a probe must leave no trace.
Database open_existing(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return nullptr;

    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(
        path.c_str(), &raw,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
        nullptr);
    Database db(raw);  // a failed open still hands back a handle to close
    if (rc != SQLITE_OK) return nullptr;
    // Waits up to five seconds for another connection's lock instead of failing at once with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db.get(), 5000);
    return db;
}

// Prepares `sql`, binds `parameter` to ?1 where `sql` has it, and steps once; nothing unless
// that yields a row.
Statement first_row(sqlite3* db, const char* sql, std::string_view parameter = {}) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return nullptr;
    Statement statement(raw);
    if (sqlite3_bind_parameter_count(statement.get()) > 0 &&
        sqlite3_bind_text(statement.get(), 1, parameter.data(), static_cast<int>(parameter.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        return nullptr;
    }
    if (sqlite3_step(statement.get()) != SQLITE_ROW) return nullptr;
    return statement;
}

// The count `sql` makes of the perch's spool: 0 without a spool, nothing when it cannot be read.
std::optional<std::int64_t> count_in_spool(const std::filesystem::path& home,
                                           std::string_view perch_id, const char* sql) {
    const std::filesystem::path path = spool_path(home, perch_id);
    std::error_code error;
    // Checked here as well as in open_existing, whose null result cannot tell a missing spool,
    // which counts as 0, from one that failed to open, which gives nothing.
    if (!std::filesystem::exists(path, error)) return 0;
    const Database db = open_existing(path);
    if (!db) return std::nullopt;
    const Statement row = first_row(db.get(), sql, perch_id);
    if (!row || sqlite3_column_type(row.get(), 0) != SQLITE_INTEGER) return std::nullopt;
    return sqlite3_column_int64(row.get(), 0);
}

}  // namespace

std::filesystem::path spool_path(const std::filesystem::path& home, std::string_view perch_id) {
    return home / "broxery" / perch_id / "spool.db";
}

std::int64_t spool_version_change_count(const std::filesystem::path& home,
                                        std::string_view perch_id) {
    return count_in_spool(home, perch_id, kCountQuery).value_or(0);
}

std::optional<std::int64_t> spool_version_changes_to_perch(const std::filesystem::path& home,
                                                           std::string_view perch_id) {
    return count_in_spool(home, perch_id, kCountToPerchQuery);
}

std::optional<std::string> spool_integrity(const std::filesystem::path& home,
                                           std::string_view perch_id) {
    const std::filesystem::path path = spool_path(home, perch_id);
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return std::nullopt;
    const Database db = open_existing(path);
    if (!db) return "cannot open " + path.string();
    sqlite3_stmt* raw = nullptr;
    // first_row does not serve here: the check may return several rows, and the error text is
    // wanted when it cannot run.
    if (sqlite3_prepare_v2(db.get(), "PRAGMA integrity_check", -1, &raw, nullptr) != SQLITE_OK) {
        return std::string(sqlite3_errmsg(db.get()));
    }
    const Statement check(raw);
    std::string verdict;
    int rc;
    // A sound database gives the single row "ok"; a damaged one gives its findings row by row,
    // joined here by newlines.
    while ((rc = sqlite3_step(check.get())) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
        if (!verdict.empty()) verdict += '\n';
        verdict += text != nullptr ? text : "(null)";
    }
    // Ending on anything but SQLITE_DONE means the check broke off, so SQLite's message replaces
    // the findings gathered so far. It is copied into a string before the connection closes.
    if (rc != SQLITE_DONE) return std::string(sqlite3_errmsg(db.get()));
    return verdict;
}

std::optional<std::string> spool_latest_version_change_body(const std::filesystem::path& home,
                                                            std::string_view perch_id) {
    const Database db = open_existing(spool_path(home, perch_id));
    if (!db) return std::nullopt;
    const Statement row = first_row(db.get(), kLatestBodyQuery);
    // The type is tested before the text is fetched, because sqlite3_column_text converts: an
    // integer 42 would come back as "42" and pass for a body.
    if (!row || sqlite3_column_type(row.get(), 0) != SQLITE_TEXT) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row.get(), 0));
    // Asked after sqlite3_column_text, so it is the length in bytes of that UTF-8 text, and a NUL
    // inside the body does not cut it short.
    const int size = sqlite3_column_bytes(row.get(), 0);
    if (text == nullptr) return std::nullopt;  // out of memory
    std::string body(text, static_cast<std::size_t>(size));
    if (!is_valid_utf8(body)) return std::nullopt;
    return body;
}

bool spool_table_lacks_index(const std::filesystem::path& home, std::string_view perch_id) {
    const Database db = open_existing(spool_path(home, perch_id));
    if (!db) return false;
    const Statement row = first_row(db.get(), kSchemaQuery);
    if (!row) return false;
    return sqlite3_column_int64(row.get(), 0) == 1 && sqlite3_column_int64(row.get(), 1) == 0;
}

}  // namespace brox_test
