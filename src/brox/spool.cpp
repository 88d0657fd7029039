#include "brox/spool.h"

#include <sqlite3.h>

#include <memory>
#include <new>
#include <stdexcept>

namespace brox {
namespace {

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

[[noreturn]] void fail(sqlite3* db, const std::string& path, std::string_view doing) {
    std::string what = "spool ";
    what += path;
    what += ": ";
    what += doing;
    what += ": ";
    what += sqlite3_errmsg(db);
    throw std::runtime_error(what);
}

void execute(sqlite3* db, const std::string& path, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, path, sql);
}

// Rolls back unless committed, so a failed insert leaves no open transaction behind.
class Transaction {
public:
    Transaction(sqlite3* db, const std::string& path) : db_(db) {
        execute(db, path, "BEGIN IMMEDIATE");
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() {
        if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit(const std::string& path) {
        execute(db_, path, "COMMIT");
        open_ = false;
    }

private:
    sqlite3* db_;
    bool open_ = true;
};

void bind_text(sqlite3* db, sqlite3_stmt* statement, int index, std::string_view text,
               const std::string& path) {
    if (sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC,
                            SQLITE_UTF8) != SQLITE_OK) {
        fail(db, path, "bind");
    }
}

}  // namespace

std::string spool_path(const std::string& perch_dir) { return perch_dir + "/spool.db"; }

void enqueue_message(const std::string& db_path, std::string_view from_id, std::string_view to_id,
                     std::string_view body) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(db_path.c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    Database db(raw);
    if (rc != SQLITE_OK) {
        if (!db) throw std::bad_alloc();
        fail(db.get(), db_path, "open");
    }
    sqlite3_extended_result_codes(db.get(), 1);
    // The commit below already syncs the row into the write-ahead log; checkpointing it into
    // the database on close would cost three more syncs on every announcement. The log stays
    // beside the database until a later connection checkpoints it, as SQLite intends.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db.get(), 5000);
    // The first statement reads the header, so a file that is not a database fails here,
    // before anything is written to it.
    execute(db.get(), db_path, "PRAGMA journal_mode=WAL");
    // The row must be on disk before the sentinel moves past it.
    execute(db.get(), db_path, "PRAGMA synchronous=FULL");

    Transaction transaction(db.get(), db_path);
    execute(db.get(), db_path,
            "CREATE TABLE IF NOT EXISTS messages("
            "id INTEGER PRIMARY KEY AUTOINCREMENT, from_id TEXT NOT NULL, to_id TEXT NOT NULL, "
            "body TEXT NOT NULL, created_at TEXT NOT NULL)");
    execute(db.get(), db_path,
            "CREATE INDEX IF NOT EXISTS messages_from_id_id ON messages(from_id, id)");

    constexpr char kInsert[] =
        "INSERT INTO messages(from_id, to_id, body, created_at) "
        "VALUES (?1, ?2, ?3, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))";
    sqlite3_stmt* raw_statement = nullptr;
    if (sqlite3_prepare_v2(db.get(), kInsert, sizeof kInsert, &raw_statement, nullptr) !=
        SQLITE_OK) {
        fail(db.get(), db_path, "prepare insert");
    }
    Statement insert(raw_statement);
    bind_text(db.get(), insert.get(), 1, from_id, db_path);
    bind_text(db.get(), insert.get(), 2, to_id, db_path);
    bind_text(db.get(), insert.get(), 3, body, db_path);
    if (sqlite3_step(insert.get()) != SQLITE_DONE) fail(db.get(), db_path, "insert");
    insert.reset();
    transaction.commit(db_path);
}

}  // namespace brox
