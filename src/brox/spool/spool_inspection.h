#pragma once

// A spool as the next Stop would find it, looked at without creating, changing or locking
// anything, for version-status.

#include <string>
#include <string_view>

#include "brox/spool/spool_problem.h"

namespace brox {

enum class SpoolState {
    missing,           // created by the Stop
    empty,             // no pages, or pages with nothing in them: set up by the Stop
    brox,              // brox's table and index
    compatible,        // another program's `messages` table with brox's columns
    foreign_table,     // a `messages` table without brox's columns: refused
    foreign_database,  // other tables and no `messages`: refused
    not_a_database,    // refused
    symlink,           // refused
    not_regular,       // a directory, FIFO or the like: refused
    unreadable,        // cannot be opened for reading and writing
};

std::string_view spool_state_key(SpoolState state);

struct SpoolInspection {
    SpoolState state = SpoolState::missing;
    // What would stop the Stop from adding its row; kind none when nothing would.
    SpoolProblem problem;
};

// Looks at the spool as enqueue_message would find it, creating, changing and locking
// nothing in the perch directory: the database is opened immutable, and where the file alone
// holds no table but a write-ahead log lies beside it (as brox leaves its own spool), a
// private copy of the two under $TMPDIR is read instead, and removed. A lock another process
// holds on the spool is not seen; the Stop waits up to 5 s for it.
SpoolInspection inspect_spool(const std::string& db_path);

}  // namespace brox
