#pragma once
// What the setups lay in a home besides the fixtures' perch, sentinel and changelog: perch
// records of any text, links, FIFOs, modes, spools of any schema, records of Stops of any age,
// and the sentinel's lock held. Each throws on failure.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "unique_fd.h"

namespace brox_test {

// The home of most setups: the perch kPerchId of kSessionId, the six-entry changelog, and a
// sentinel naming `last_seen` (nothing: no sentinel).
void lay_home(const std::filesystem::path& home, std::string_view last_seen = "1.10.9");

// <home>/broxery/<id>/ with `info` as info.json, and a `ready` file if `ready`.
void lay_perch_record(const std::filesystem::path& home, std::string_view id, std::string_view info,
                      bool ready = true);
// A listening perch of `session` whose record names `pid`, ready unless `ready` is false.
void lay_perch(const std::filesystem::path& home, std::string_view id, std::string_view session,
               long long pid, bool ready = true);
// A live perch of `session`, owned by this process, with its <id>-psyche directory.
void lay_live_perch(const std::filesystem::path& home, std::string_view id,
                    std::string_view session);

void make_symlink(const std::filesystem::path& target, const std::filesystem::path& link);
void make_fifo(const std::filesystem::path& path);
void set_mode(const std::filesystem::path& path, mode_t mode);

// A SQLite database at `path`, made by running `sql` in it.
void make_database(const std::filesystem::path& path, std::string_view sql);
// A spool as brox makes it, with its table and index (`wal`: in write-ahead logging).
void make_brox_spool(const std::filesystem::path& path, bool wal = false);
// Bytes of a database page overwritten, so that SQLite finds the database malformed.
void damage_database(const std::filesystem::path& path);
// A connection to the database at `path` holding its write lock until it is dropped.
std::shared_ptr<void> hold_write_lock(const std::filesystem::path& path);
// The spool of perch kPerchId.
std::filesystem::path spool_of(const std::filesystem::path& home);

// Moves the time of the record of a Stop (last-stop.json or last-guarded-stop.json) and of its
// file `seconds` into the past (a negative number: into the future).
void age_record(const std::filesystem::path& record, long long seconds);

// The sentinel's lock, held as another Stop holds it while it writes.
UniqueFd hold_sentinel_lock(const std::filesystem::path& home);

}  // namespace brox_test
