#include "brox/spool/spool.h"

#include <fcntl.h>
#include <sqlite3.h>

#include <stdexcept>
#include <system_error>

#include "brox/spool/spool_schema.h"
#include "brox/sys/sys.h"

namespace brox {
namespace {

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

// Makes sure `messages` can take brox's row: a database with nothing in it gets brox's table
// and its index; a table of another program's making is used as it is when it has brox's
// columns; anything else of another program's is refused, untouched.
void prepare_messages_table(sqlite3* db, const std::string& path) {
    Schema schema = examine_schema(db, path);
    switch (schema.fit) {
        case SchemaFit::blank:
            execute(db, path,
                    "CREATE TABLE messages("
                    "id INTEGER PRIMARY KEY AUTOINCREMENT, from_id TEXT NOT NULL, "
                    "to_id TEXT NOT NULL, body TEXT NOT NULL, created_at TEXT NOT NULL)");
            execute(db, path, "CREATE INDEX messages_from_id_id ON messages(from_id, id)");
            return;
        case SchemaFit::brox:
        case SchemaFit::compatible:
            return;
        case SchemaFit::foreign_table:
        case SchemaFit::foreign_database:
            throw SpoolError(SQLITE_ERROR, refusal(schema, path));
    }
}

}  // namespace

void enqueue_message(const std::string& db_path, std::string_view from_id, std::string_view to_id,
                     std::string_view body) {
    // Before SQLite opens anything, and as version-status judges it: SQLite would refuse a link
    // or a directory only as it goes, in words that do not say which file was at fault.
    if (SpoolProblem problem = spool_files_problem(db_path)) {
        throw SpoolError(SQLITE_CANTOPEN, problem);
    }
    create_if_missing(db_path);
    Database db = open_spool_database(db_path, SQLITE_OPEN_READWRITE);
    // The commit below already syncs the row into the write-ahead log; checkpointing it into
    // the database on close would cost three more syncs on every announcement. The log stays
    // beside the database until a later connection checkpoints it, as SQLite intends.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db.get(), kSpoolWaitMilliseconds);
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
