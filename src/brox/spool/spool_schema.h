#pragma once

// What writing a spool and inspecting one share: SQLite handles, the one way a spool failure
// is worded, and the judgement of a database's schema. Internal to brox_core.

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "brox/spool/spool_problem.h"

namespace brox {

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// A failed spool operation: problem() says what happened, for the words that say what fixes
// it; code() is SQLite's primary result code.
class SpoolError : public std::runtime_error {
  public:
    SpoolError(int code, SpoolProblem problem);
    int code() const { return code_; }
    const SpoolProblem& problem() const { return problem_; }

  private:
    int code_;
    SpoolProblem problem_;
};

// Throws a SpoolError for the spool at `path`, which failed while `doing`.
[[noreturn]] void fail(sqlite3* db, const std::string& path, std::string_view doing);

void execute(sqlite3* db, const std::string& path, const char* sql);
long long query_integer(sqlite3* db, const std::string& path, const char* sql);

// Opens the spool at `path` with `flags` (SQLITE_OPEN_NOFOLLOW is added). SQLite's NOFOLLOW
// refuses a symlink anywhere in the path, yet only spool.db itself must not be one: the
// directories above it are followed, as every other tool follows them (a home that a dotfile
// manager links into place, a perch directory that is a link). So the directories are
// resolved first and SQLite is given a path whose one possible link is spool.db.
// With `uri_query` ("immutable=1", say), the path is handed over as a file: URI with that
// query.
Database open_spool_database(const std::string& path, int flags, std::string_view uri_query = {});

// How a database's schema can take brox's row.
enum class SchemaFit {
    blank,             // nothing in it: brox's to set up
    brox,              // brox's table with its index
    compatible,        // a `messages` table of another program's making with brox's columns
    foreign_table,     // a `messages` table without brox's columns
    foreign_database,  // other tables and no `messages`
};

struct Schema {
    SchemaFit fit = SchemaFit::blank;
    std::string missing_columns;  // for foreign_table: "to_id, body, created_at"
};

Schema examine_schema(sqlite3* db, const std::string& path);

// What stands in the place of the spool at `path` or of the files SQLite keeps beside it, as the
// Stop and version-status alike judge it before SQLite opens anything: spool.db a symlink or
// no regular file, or a file beside it so (sibling_problem), or a path that cannot be looked at;
// kind none when spool.db is a regular file or absent and the files beside it are files or
// absent.
SpoolProblem spool_files_problem(const std::string& path);

// What stands at the files SQLite keeps beside the spool at `path` (its write-ahead log and
// shared memory, or its rollback journal): a symlink, which SQLite would refuse, or anything but
// a regular file; kind none when they are files or absent.
SpoolProblem sibling_problem(const std::string& path);

// What keeps the spool file at `path` from being opened for reading and writing, as the Stop
// opens it; kind none when nothing does.
SpoolProblem spool_access_problem(const std::string& path);

// What keeps SQLite from creating its files (-wal, -shm, -journal) in the perch directory of
// the spool at `path`; kind none when nothing does.
SpoolProblem perch_directory_problem(const std::string& path);

// For the two foreign fits: that the spool is another program's and left as it is; kind none
// for the others.
SpoolProblem refusal(const Schema& schema, const std::string& path);

}  // namespace brox
