/*
 * Opens a spool database, classifies its schema and turns failures into messages that say what to
 * do about them. Opening resolves the directories of the path first, and the helpers that run SQL
 * on the resulting handle pass it to `fail` as soon as a call does not succeed. `fail` reads the
 * error out of that handle, so the handle must still be open and no other SQLite call may come in
 * between. The schema judgement looks for the `messages` columns first and then, depending on the
 * result, counts entries in `sqlite_schema`; `refusal` words the two foreign outcomes.
 */
#include "brox/spool_schema.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <vector>

#include "brox/explain.h"
#include "brox/sys.h"

namespace brox {
namespace {

// The order here is the order in which missing columns are listed to the user.
constexpr std::array<std::string_view, 4> kWrittenColumns{"from_id", "to_id", "body", "created_at"};

// A failure of the file system under the spool: what fixes it. The spool and the files SQLite
// keeps beside it (-wal, -shm, -journal) live in the perch directory.
std::string file_system_remedy(int error, const std::string& path) {
    std::string perch_dir = parent_directory(path);
    switch (error) {
        case 0:
            // No system error lies behind the failure; the empty result tells `fail` to add no
            // advice.
            return {};
        case EACCES:
        case EPERM:
            // The effective user is named because it is the one the kernel checks when a file is
            // opened.
            return fmt::format("user {} needs write access to {} and to the files in it",
                               ::geteuid(), perch_dir);
        case EROFS:
            return remedy(error, perch_dir);
        default:
            return remedy(error, path);
    }
}

std::string resolve_directories(const std::string& path) {
    std::string dir = parent_directory(path);
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(dir.c_str(), nullptr), std::free);
    // realpath needs the directory to exist, so a missing one ends here, before SQLite is called.
    // The last component is not resolved, which leaves a link there for NOFOLLOW to refuse.
    if (!real) throw_errno(errno, "realpath", dir);
    std::string_view real_dir(real.get());
    // The root already ends in a slash: "/" and "spool.db" give "/spool.db", while "/home/u" gets
    // a slash in between.
    return fmt::format("{}{}{}", real_dir, real_dir == "/" ? "" : "/", base_name(path));
}

// A path as the path of a file: URI, where '%', '?' and '#' would be taken for syntax.
std::string uri_escaped(std::string_view path) {
    std::string out;
    for (char c : path) {
        // Unsigned, so that a byte such as 0xC3 compares as 195 and is written "%C3", whatever the
        // sign of char.
        auto byte = static_cast<unsigned char>(c);
        // '/' passes unchanged and keeps separating directories. "a#1%" becomes "a%231%25"; with
        // '%' left alone, a name that holds "%23" would be decoded into another name.
        if (c == '%' || c == '?' || c == '#' || byte < 0x20 || byte >= 0x7f) {
            out += fmt::format("%{:02X}", byte);
        } else {
            out += c;
        }
    }
    return out;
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
        // The text belongs to the statement and lasts until the next step, so it is copied at
        // once.
        if (name != nullptr) columns.emplace_back(reinterpret_cast<const char*>(name));
    }
    // The loop also ends on an error. Returning the columns read so far would make brox's own
    // table look as if it lacked some.
    if (rc != SQLITE_DONE) fail(db, path, kColumns);
    return columns;
}

}  // namespace

std::string spool_access_problem(const std::string& path) {
    int error = access_error(path, R_OK | W_OK);
    if (error == 0) return {};
    return cannot_be("spool", path, "opened for reading and writing", error);
}

std::string perch_directory_problem(const std::string& path) {
    std::string dir = parent_directory(path);
    // Creating a file in a directory takes search permission as well as write permission.
    int error = access_error(dir, W_OK | X_OK);
    if (error == 0) return {};
    return cannot_be("the perch directory", dir, "written", error);
}

void fail(sqlite3* db, const std::string& path, std::string_view doing) {
    // The causes a user meets get a sentence of their own; SQLite's text would only repeat
    // them.
    const int code = sqlite3_errcode(db);
    // Tested ahead of the switch, since the primary code is the general SQLITE_CANTOPEN, which has
    // no case below. The extended code can be asked for even on a handle whose open failed, before
    // extended result codes were turned on.
    if (sqlite3_extended_errcode(db) == SQLITE_CANTOPEN_SYMLINK) {
        throw SpoolError(code, symlink_refusal(path));
    }
    switch (code) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            throw SpoolError(
                code,
                fmt::format(
                    "spool {} stayed locked by another process for more than 5 s; the next Stop "
                    "tries again",
                    path));
        case SQLITE_NOTADB:
            throw SpoolError(
                code,
                fmt::format(
                    "spool {} is not a database: move it aside, and the next Stop creates a new "
                    "spool",
                    path));
        case SQLITE_READONLY: {
            // SQLite opens a spool it may not write read-only and says only "attempt to write a
            // readonly database"; the access the Stop lacks says what to fix, as version-status
            // does.
            std::string problem = spool_access_problem(path);
            // The file is checked first and the directory second; if neither explains the error,
            // the general message below is used.
            if (problem.empty()) problem = perch_directory_problem(path);
            if (!problem.empty()) throw SpoolError(code, problem);
            break;
        }
        case SQLITE_CORRUPT:
            throw SpoolError(code, fmt::format("spool {} is damaged ({}): move it aside, and the "
                                               "next Stop creates a new spool",
                                               path, sqlite3_errmsg(db)));
        default:
            break;
    }
    std::string what = fmt::format("spool {}: {}: {}", path, doing, sqlite3_errmsg(db));
    // A full database is treated as ENOSPC, so that the advice does not depend on SQLite having
    // kept a system error.
    int error = code == SQLITE_FULL ? ENOSPC : sqlite3_system_errno(db);
    if (std::string fix = file_system_remedy(error, path); !fix.empty()) {
        what += "; ";
        what += fix;
    }
    throw SpoolError(code, what);
}

void execute(sqlite3* db, const std::string& path, const char* sql) {
    // The SQL text itself serves as `doing` in the message. With several statements in `sql`,
    // those before the failing one have already run, and stay in effect unless a transaction
    // encloses them.
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, path, sql);
}

long long query_integer(sqlite3* db, const std::string& path, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) fail(db, path, sql);
    Statement statement(raw);
    // The query must yield a row; its first column is the result and later rows are not read.
    if (sqlite3_step(statement.get()) != SQLITE_ROW) fail(db, path, sql);
    return sqlite3_column_int64(statement.get(), 0);
}

Database open_spool_database(const std::string& path, int flags, std::string_view uri_query) {
    std::string name = resolve_directories(path);
    if (!uri_query.empty()) {
        name = fmt::format("file:{}?{}", uri_escaped(name), uri_query);
        // Without this flag SQLite may take "file:..." as the literal name of a file.
        flags |= SQLITE_OPEN_URI;
    }
    sqlite3* raw = nullptr;
    // NOMUTEX leaves the connection without a lock of its own, so two threads must not use it at
    // the same time.
    int rc = sqlite3_open_v2(name.c_str(), &raw, flags | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    // SQLite usually returns a handle even when opening fails. It is owned before `rc` is
    // examined, so that it is closed when `fail` throws, after the message has been taken from it.
    Database db(raw);
    if (rc != SQLITE_OK) {
        // A null handle means SQLite had no memory for one, and there is nothing to read an error
        // from.
        if (!db) throw std::bad_alloc();
        fail(db.get(), path, "open");
    }
    sqlite3_extended_result_codes(db.get(), 1);
    return db;
}

Schema examine_schema(sqlite3* db, const std::string& path) {
    Schema schema;
    std::vector<std::string> columns = message_columns(db, path);
    if (columns.empty()) {
        // The count covers indexes, views and triggers as well as tables, so a single entry of any
        // kind makes the database foreign.
        bool blank = query_integer(db, path, "SELECT count(*) FROM sqlite_schema") == 0;
        schema.fit = blank ? SchemaFit::blank : SchemaFit::foreign_database;
        return schema;
    }
    for (std::string_view wanted : kWrittenColumns) {
        // Extra columns do not matter here. A table with id, from_id and body yields "to_id,
        // created_at".
        if (std::find(columns.begin(), columns.end(), wanted) != columns.end()) continue;
        if (!schema.missing_columns.empty()) schema.missing_columns += ", ";
        schema.missing_columns += wanted;
    }
    if (!schema.missing_columns.empty()) {
        schema.fit = SchemaFit::foreign_table;
    } else {
        // The index is looked up by name alone; which columns it covers is not examined.
        bool indexed = query_integer(db, path,
                                     "SELECT count(*) FROM sqlite_schema WHERE type = 'index' "
                                     "AND name = 'messages_from_id_id'") != 0;
        schema.fit = indexed ? SchemaFit::brox : SchemaFit::compatible;
    }
    return schema;
}

std::string symlink_refusal(const std::string& path) {
    return fmt::format(
        "spool {} is a symlink, which brox does not follow: replace it with the "
        "database itself, or move it aside",
        path);
}

std::string refusal(const Schema& schema, const std::string& path) {
    switch (schema.fit) {
        case SchemaFit::foreign_table:
            return fmt::format(
                "spool {}: its messages table has no column {}, so it belongs to another "
                "program and is left as it is: move it aside if no program needs it there",
                path, schema.missing_columns);
        case SchemaFit::foreign_database:
            return fmt::format(
                "spool {} is another program's database (it holds tables, but no messages "
                "table), so it is left as it is: move it aside if no program needs it there",
                path);
        default:
            return {};
    }
}

}  // namespace brox
