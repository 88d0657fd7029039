#include "brox/spool.h"

#include <fcntl.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "brox/sys.h"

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

std::string spool_path(const std::string& perch_dir) {
    return perch_dir + "/spool.db";
}

namespace {

constexpr std::array<std::string_view, 4> kWrittenColumns{"from_id", "to_id", "body", "created_at"};

// Creates an empty, private spool file unless one is there. SQLite would create it with the
// umask's mode (world-readable under the usual 022); an empty file is a valid empty database,
// and its -wal and -shm siblings take the mode of the database file.
void create_if_missing(const std::string& db_path) {
    try {
        open_file(db_path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600).close(db_path);
    } catch (const std::system_error& e) {
        if (e.code() != std::errc::file_exists) throw;
    }
}

Database open_database(const std::string& db_path) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(db_path.c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    Database db(raw);
    if (rc != SQLITE_OK) {
        if (!db) throw std::bad_alloc();
        if (sqlite3_extended_errcode(db.get()) == SQLITE_CANTOPEN_SYMLINK) {
            throw std::runtime_error("spool " + db_path +
                                     " is a symlink, which brox does not follow; replace it with "
                                     "the database itself");
        }
        fail(db.get(), db_path, "open");
    }
    sqlite3_extended_result_codes(db.get(), 1);
    return db;
}

long long query_integer(sqlite3* db, const std::string& path, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) fail(db, path, sql);
    Statement statement(raw);
    if (sqlite3_step(statement.get()) != SQLITE_ROW) fail(db, path, sql);
    return sqlite3_column_int64(statement.get(), 0);
}

// The columns of `messages`; none when there is no such table.
std::vector<std::string> message_columns(sqlite3* db, const std::string& path) {
    constexpr char kColumns[] = "SELECT name FROM pragma_table_info('messages')";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, kColumns, sizeof kColumns, &raw, nullptr) != SQLITE_OK) {
        fail(db, path, kColumns);
    }
    Statement statement(raw);
    std::vector<std::string> columns;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        const unsigned char* name = sqlite3_column_text(statement.get(), 0);
        if (name != nullptr) columns.emplace_back(reinterpret_cast<const char*>(name));
    }
    if (rc != SQLITE_DONE) fail(db, path, kColumns);
    return columns;
}

// Makes sure `messages` can take brox's row: a missing table is created with its index; a
// table of another program's making is used as it is when it has brox's columns, and refused,
// untouched, when it has not.
void prepare_messages_table(sqlite3* db, const std::string& path) {
    std::vector<std::string> columns = message_columns(db, path);
    if (columns.empty()) {
        execute(db, path,
                "CREATE TABLE messages("
                "id INTEGER PRIMARY KEY AUTOINCREMENT, from_id TEXT NOT NULL, to_id TEXT NOT NULL, "
                "body TEXT NOT NULL, created_at TEXT NOT NULL)");
        execute(db, path, "CREATE INDEX messages_from_id_id ON messages(from_id, id)");
        return;
    }
    std::string missing;
    for (std::string_view wanted : kWrittenColumns) {
        if (std::find(columns.begin(), columns.end(), wanted) != columns.end()) continue;
        if (!missing.empty()) missing += ", ";
        missing += wanted;
    }
    if (!missing.empty()) {
        throw std::runtime_error("spool " + path + ": its messages table has no column " + missing +
                                 ", so it belongs to another program and is left as it is");
    }
}

}  // namespace

void enqueue_message(const std::string& db_path, std::string_view from_id, std::string_view to_id,
                     std::string_view body) {
    create_if_missing(db_path);
    Database db = open_database(db_path);
    // The commit below already syncs the row into the write-ahead log; checkpointing it into
    // the database on close would cost three more syncs on every announcement. The log stays
    // beside the database until a later connection checkpoints it, as SQLite intends.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db.get(), 5000);
    // The row must be on disk before the sentinel moves past it. This setting lasts only as
    // long as the connection and changes nothing in the file.
    execute(db.get(), db_path, "PRAGMA synchronous=FULL");
    // The first statement reads the header, so a file that is not a database fails here,
    // before anything is written to it. Only a database without pages is brox's to set up:
    // the journal mode is a lasting property of the file, and another program's database
    // keeps its own.
    if (query_integer(db.get(), db_path, "PRAGMA page_count") == 0) {
        execute(db.get(), db_path, "PRAGMA journal_mode=WAL");
    }

    Transaction transaction(db.get(), db_path);
    prepare_messages_table(db.get(), db_path);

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
