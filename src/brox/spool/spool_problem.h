#pragma once

// What stands in the way of a spool taking brox's row, as data: the writer throws it in a
// SpoolError, the inspection returns it, and problem_text words it.

#include <string>

namespace brox {

// What stands in the way of a spool taking brox's row.
struct SpoolProblem {
    enum class Kind {
        none,
        locked,               // another process held it locked for longer than the Stop waits
        not_a_database,       // the file is no SQLite database
        damaged,              // SQLite finds it corrupt; `detail` is SQLite's words
        symlink,              // a symlink stands in spool.db's place
        not_regular,          // a directory, FIFO or the like stands there
        sibling_symlink,      // a symlink stands at `at`, a file SQLite keeps beside spool.db
        sibling_not_regular,  // a directory, FIFO or the like stands at `at`
        foreign_table,        // a `messages` table without brox's columns; `detail` lists them
        foreign_database,     // other tables and no `messages`
        no_file_access,       // the spool cannot be opened for reading and writing; `error`
        cannot_examine,       // the spool cannot be looked at; `error`
        no_directory_access,  // the perch directory cannot be written; `error`
        failed,  // SQLite failed while `doing`: `detail` is its words, `error` the errno if any
        other,   // anything else: `detail` says what, `error` and `at` where a system call failed
    };
    Kind kind = Kind::none;
    std::string path;  // spool.db
    int error = 0;
    std::string doing;
    std::string detail;
    std::string at;  // the file beside spool.db at fault; for other, the path a failed call named

    explicit operator bool() const { return kind != Kind::none; }
};

// A problem of `kind` at the spool `path`; the other fields stay empty.
inline SpoolProblem spool_problem(SpoolProblem::Kind kind, std::string path, int error = 0,
                                  std::string detail = {}) {
    SpoolProblem problem;
    problem.kind = kind;
    problem.path = std::move(path);
    problem.error = error;
    problem.detail = std::move(detail);
    return problem;
}

}  // namespace brox
