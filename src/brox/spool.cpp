#include "brox/spool.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "brox/explain.h"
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

// What a user can do about a failed spool operation; empty when the next Stop simply tries
// again.
std::string spool_remedy(sqlite3* db, const std::string& path) {
    switch (sqlite3_extended_errcode(db)) {
        case SQLITE_CANTOPEN_SYMLINK:
            return "it is a symlink, which brox does not follow: replace it with the database "
                   "itself, or move it aside";
        default:
            break;
    }
    switch (sqlite3_errcode(db)) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "another process held it for more than 5 s; the next Stop tries again";
        case SQLITE_NOTADB:
            return "it is not a database: move it aside, and the next Stop creates a new spool";
        case SQLITE_CORRUPT:
            return "it is damaged: move it aside, and the next Stop creates a new spool";
        case SQLITE_FULL:
            return remedy(ENOSPC, path);
        default:
            break;
    }
    // The other failures are the file system's: the spool and the files SQLite keeps beside it
    // (-wal, -shm, -journal) live in the perch directory.
    int error = sqlite3_system_errno(db);
    if (error == EACCES || error == EPERM || error == EROFS) {
        std::string perch_dir(path.substr(0, path.rfind('/')));
        return error == EROFS ? remedy(error, perch_dir)
                              : fmt::format("user {} needs write access to {} and to the files "
                                            "in it",
                                            ::geteuid(), perch_dir);
    }
    return error != 0 ? remedy(error, path) : std::string();
}

[[noreturn]] void fail(sqlite3* db, const std::string& path, std::string_view doing) {
    std::string what = fmt::format("spool {}: {}: {}", path, doing, sqlite3_errmsg(db));
    if (std::string fix = spool_remedy(db, path); !fix.empty()) {
        what += "; ";
        what += fix;
    }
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

// SQLite's NOFOLLOW refuses a symlink anywhere in the path, yet only spool.db itself must not
// be one: the directories above it are followed, as every other tool follows them (a home
// that a dotfile manager links into place, a perch directory that is a link). So the perch
// directory is resolved first and SQLite is given a path whose one possible link is spool.db.
std::string resolve_directories(const std::string& db_path) {
    std::size_t slash = db_path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".")
                      : slash == 0                 ? std::string("/")
                                                   : db_path.substr(0, slash);
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(dir.c_str(), nullptr), std::free);
    if (!real) throw_errno(errno, "realpath", dir);
    std::string_view real_dir(real.get());
    std::string_view name = std::string_view(db_path).substr(slash + 1);  // npos + 1 is 0
    return fmt::format("{}{}{}", real_dir, real_dir == "/" ? "" : "/", name);
}

Database open_database(const std::string& db_path) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(resolve_directories(db_path).c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    Database db(raw);
    if (rc != SQLITE_OK) {
        if (!db) throw std::bad_alloc();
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

// Makes sure `messages` can take brox's row. A database with nothing in it is brox's to set
// up: the table is created with its index. A table of another program's making is used as it
// is when it has brox's columns, and refused, untouched, when it has not; so is a database
// that holds other tables but no `messages`.
void prepare_messages_table(sqlite3* db, const std::string& path) {
    std::vector<std::string> columns = message_columns(db, path);
    if (columns.empty()) {
        if (query_integer(db, path, "SELECT count(*) FROM sqlite_schema") != 0) {
            throw std::runtime_error(
                "spool " + path +
                " is another program's database (it holds tables, but no messages table), so "
                "it is left as it is: move it aside if no program needs it there");
        }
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
                                 ", so it belongs to another program and is left as it is: move "
                                 "it aside if no program needs it there");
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
