/*
 * Finds out whether a spool file can take brox's row and turns each obstacle into a SpoolProblem,
 * returned by the checks or thrown inside a SpoolError. The file checks use lstat and access tests
 * and need no connection, so they can run before SQLite touches anything. open_spool_database then
 * gives the connection on which examine_schema sorts the contents into a SchemaFit, and refusal
 * words the unfit ones as a problem. SQLite errors meet in fail, which reads the connection's last
 * error and so must run before any other call on that connection.
 */
#include "brox/spool/spool_schema.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <vector>

#include "brox/sys/sys.h"

namespace brox {
namespace {

// The columns enqueue_message's INSERT names, so the two must change together. `id` is absent
// because the INSERT leaves it to SQLite; a table without it still passes.
constexpr std::array<std::string_view, 4> kWrittenColumns{"from_id", "to_id", "body", "created_at"};

// SQLITE_OPEN_NOFOLLOW refuses a symlink anywhere in the path, so links among the directories are
// resolved here first. The last component is left alone, so a link in spool.db's own place is
// still refused: with /a/link pointing to /b, /a/link/spool.db becomes /b/spool.db.
std::string resolve_directories(const std::string& path) {
    std::string dir = parent_directory(path);
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(dir.c_str(), nullptr), std::free);
    if (!real) throw_errno(errno, "realpath", dir);
    std::string_view real_dir(real.get());
    // The root already ends in a slash; adding another would give //spool.db.
    return fmt::format("{}{}{}", real_dir, real_dir == "/" ? "" : "/", base_name(path));
}

// A path as the path of a file: URI, where '%', '?' and '#' would be taken for syntax.
std::string uri_escaped(std::string_view path) {
    std::string out;
    for (char c : path) {
        // Plain char may be signed, which would make bytes above 0x7f negative and slip past the
        // range test. As unsigned, a two-byte é comes out as %C3%A9.
        auto byte = static_cast<unsigned char>(c);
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
    // The text SQLite returns lasts only until the next step, so each name is copied into the
    // vector at once.
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        const unsigned char* name = sqlite3_column_text(statement.get(), 0);
        if (name != nullptr) columns.emplace_back(reinterpret_cast<const char*>(name));
    }
    // The loop also ends on an error; without this test a half-read list would pass for a table
    // that lacks columns.
    if (rc != SQLITE_DONE) fail(db, path, kColumns);
    return columns;
}

}  // namespace

// The base class is initialised before the members, so the message is built before `problem` is
// moved from.
SpoolError::SpoolError(int code, SpoolProblem problem)
    : std::runtime_error(fmt::format("spool {}: {}", problem.path, problem.detail)),
      code_(code),
      problem_(std::move(problem)) {}

SpoolProblem sibling_problem(const std::string& path) {
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const std::string sibling = path + suffix;
        struct stat st;
        // A sibling that is absent is normal, since SQLite makes these files as it needs them;
        // whatever else makes lstat fail is passed over too.
        if (::lstat(sibling.c_str(), &st) != 0 || S_ISREG(st.st_mode)) continue;
        SpoolProblem problem =
            spool_problem(S_ISLNK(st.st_mode) ? SpoolProblem::Kind::sibling_symlink
                                              : SpoolProblem::Kind::sibling_not_regular,
                          path);
        problem.at = sibling;
        return problem;
    }
    return {};
}

SpoolProblem spool_files_problem(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        // A missing spool is no problem, as the writer creates it, but its siblings are still
        // checked below.
        if (errno != ENOENT) return spool_problem(SpoolProblem::Kind::cannot_examine, path, errno);
    } else if (S_ISLNK(st.st_mode)) {
        return spool_problem(SpoolProblem::Kind::symlink, path);
    } else if (!S_ISREG(st.st_mode)) {
        return spool_problem(SpoolProblem::Kind::not_regular, path);
    }
    return sibling_problem(path);
}

SpoolProblem spool_access_problem(const std::string& path) {
    int error = access_error(path, R_OK | W_OK);
    if (error == 0) return {};
    return spool_problem(SpoolProblem::Kind::no_file_access, path, error);
}

// Adding a file to a directory takes both write and search permission on it.
SpoolProblem perch_directory_problem(const std::string& path) {
    int error = access_error(parent_directory(path), W_OK | X_OK);
    if (error == 0) return {};
    return spool_problem(SpoolProblem::Kind::no_directory_access, path, error);
}

// Never returns normally: every path throws. `doing` is the SQL text or a short word such as
// "open".
void fail(sqlite3* db, const std::string& path, std::string_view doing) {
    const int code = sqlite3_errcode(db);
    using Kind = SpoolProblem::Kind;
    auto failure = [&](Kind kind) { return SpoolError(code, spool_problem(kind, path)); };
    // The extended code is asked for explicitly because a failed open comes here before extended
    // result codes are switched on.
    if (sqlite3_extended_errcode(db) == SQLITE_CANTOPEN_SYMLINK) {
        // SQLite refuses a symlink at spool.db or at a file beside it; name the one at fault.
        if (SpoolProblem sibling = sibling_problem(path)) throw SpoolError(code, sibling);
        throw failure(Kind::symlink);
    }
    switch (code) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            throw failure(Kind::locked);
        case SQLITE_NOTADB:
            throw failure(Kind::not_a_database);
        case SQLITE_READONLY: {
            // SQLite opens a spool it may not write read-only and says only "attempt to write a
            // readonly database"; the access the Stop lacks says what to fix, as version-status
            // does.
            SpoolProblem problem = spool_access_problem(path);
            if (!problem) problem = perch_directory_problem(path);
            if (problem) throw SpoolError(code, std::move(problem));
            // Neither access check explains the refusal, so the general report below passes on
            // SQLite's words.
            break;
        }
        case SQLITE_CORRUPT:
            throw SpoolError(code, spool_problem(Kind::damaged, path, 0, sqlite3_errmsg(db)));
        default:
            break;
    }
    // A full disk is given as ENOSPC whatever errno SQLite recorded; other codes take the recorded
    // errno, which may be 0.
    SpoolProblem problem =
        spool_problem(Kind::failed, path, code == SQLITE_FULL ? ENOSPC : sqlite3_system_errno(db),
                      sqlite3_errmsg(db));
    problem.doing = doing;
    throw SpoolError(code, std::move(problem));
}

void execute(sqlite3* db, const std::string& path, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, path, sql);
}

// Reads the first column of the first row. The query must yield a row, as count(*) does even when
// it counts nothing; no row ends in fail just as an error does.
long long query_integer(sqlite3* db, const std::string& path, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) fail(db, path, sql);
    Statement statement(raw);
    if (sqlite3_step(statement.get()) != SQLITE_ROW) fail(db, path, sql);
    return sqlite3_column_int64(statement.get(), 0);
}

// With SQLITE_OPEN_NOMUTEX, two threads must not use the connection at the same time. Errors name
// the caller's `path`, not the resolved one.
Database open_spool_database(const std::string& path, int flags, std::string_view uri_query) {
    std::string name = resolve_directories(path);
    if (!uri_query.empty()) {
        // Escaping comes before the query is joined on, so only the real separator stays a '?':
        // /p/a?b/spool.db with immutable=1 becomes file:/p/a%3Fb/spool.db?immutable=1.
        name = fmt::format("file:{}?{}", uri_escaped(name), uri_query);
        flags |= SQLITE_OPEN_URI;
    }
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &raw, flags | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    // SQLite usually hands back a handle even when opening fails; it holds the error text and must
    // still be closed, so it is owned before `rc` is looked at. A null handle means there was no
    // memory for one.
    Database db(raw);
    if (rc != SQLITE_OK) {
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
        // Counts every schema entry, not just tables, so a lone view already makes the database
        // foreign.
        bool blank = query_integer(db, path, "SELECT count(*) FROM sqlite_schema") == 0;
        schema.fit = blank ? SchemaFit::blank : SchemaFit::foreign_database;
        return schema;
    }
    // Extra columns are ignored. A table with only id, from_id and body gives "to_id, created_at".
    for (std::string_view wanted : kWrittenColumns) {
        if (std::find(columns.begin(), columns.end(), wanted) != columns.end()) continue;
        if (!schema.missing_columns.empty()) schema.missing_columns += ", ";
        schema.missing_columns += wanted;
    }
    if (!schema.missing_columns.empty()) {
        schema.fit = SchemaFit::foreign_table;
    } else {
        // Only the index's name is tested, not what it covers. The answer separates brox's own
        // table from a compatible one; the writer accepts both.
        bool indexed = query_integer(db, path,
                                     "SELECT count(*) FROM sqlite_schema WHERE type = 'index' "
                                     "AND name = 'messages_from_id_id'") != 0;
        schema.fit = indexed ? SchemaFit::brox : SchemaFit::compatible;
    }
    return schema;
}

SpoolProblem refusal(const Schema& schema, const std::string& path) {
    switch (schema.fit) {
        case SchemaFit::foreign_table:
            return spool_problem(SpoolProblem::Kind::foreign_table, path, 0,
                                 schema.missing_columns);
        case SchemaFit::foreign_database:
            return spool_problem(SpoolProblem::Kind::foreign_database, path);
        case SchemaFit::blank:
        case SchemaFit::brox:
        case SchemaFit::compatible:
            break;
    }
    // Fits that take the row yield kind none, which tests false.
    return {};
}

}  // namespace brox
