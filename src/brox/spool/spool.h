#pragma once

// Each perch has a message spool, an SQLite database at <perch dir>/spool.db with one table:
//   messages(id INTEGER PRIMARY KEY AUTOINCREMENT, from_id TEXT NOT NULL, to_id TEXT NOT NULL,
//            body TEXT NOT NULL, created_at TEXT NOT NULL)
// and an index on (from_id, id), so the newest message of a sender is found without a scan.

#include <string>
#include <string_view>

namespace brox {

inline constexpr std::string_view kVersionChangeSender = "version-change";

// How long an announcement waits for a spool another process holds locked; then the notice
// stays pending for a later Stop.
inline constexpr int kSpoolWaitMilliseconds = 5000;

std::string spool_path(const std::string& perch_dir);

// Appends one message and commits it durably before returning. A missing or empty database is
// created (mode 0600, write-ahead log) with its table and index; an existing one keeps its
// journal mode and gets the table only if it holds nothing else. A file that is not a
// database, a symlink in spool.db's place, a `messages` table without brox's columns, or a
// database of other tables is left as it is, and an exception says why and what to do.
// Symlinked directories above spool.db are followed.
void enqueue_message(const std::string& db_path, std::string_view from_id, std::string_view to_id,
                     std::string_view body);

}  // namespace brox
