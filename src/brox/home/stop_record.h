#pragma once

// The records of the host's Stops in the home, for version-status, so that a report made in a
// terminal can say where the host's environment differs:
//   <home>/last-stop.json          the last Stop that decided something from the host's setup:
//                                  when it ran, in which session, with which settings, what it
//                                  decided and did, and what it said on stderr
//   <home>/last-guarded-stop.json  the last Stop a guard stopped before it looked at anything:
//                                  when, in which session, and which guard
// A Stop whose record would say what the file says already does not rewrite it but marks its
// time. A few KiB at most.

#include <cstddef>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "brox/home/environment.h"
#include "brox/sys/sys.h"

namespace brox {

// The most a record brox writes holds: its texts are cut shorter until it fits.
inline constexpr std::size_t kMaxWrittenStopRecordBytes = std::size_t{8} * 1024;
// Twice that: a larger file is no record of brox's.
inline constexpr std::size_t kMaxStopRecordBytes = 2 * kMaxWrittenStopRecordBytes;

std::string stop_record_path(const std::string& home);
std::string guarded_stop_path(const std::string& home);

// One setting that decides what a Stop does, as the Stop had it: nothing when it was unset.
struct Setting {
    std::string_view name;  // "ZERIRA_PLUGIN_ROOT", ...
    std::optional<std::string> value;
};

// The settings a Stop records, in the order of kEnvironmentVariables.
std::vector<Setting> settings_of(const Environment& env);

// The environment those settings make.
Environment environment_of(const std::vector<Setting>& settings);

struct StopRecord {
    std::time_t time = 0;      // when the last Stop that said this ran
    std::string brox_version;  // the brox that ran the Stop
    std::string session;       // empty: the input named none
    bool stop_hook_active = false;
    std::vector<Setting> settings;
    std::string home;                      // the home as resolved
    std::optional<std::string> installed;  // the installed version the Stop saw, if known
    std::string verdict;                   // the verdict's key
    std::string did;                       // what the Stop did, in a sentence
    std::vector<std::string> stderr_lines;
    // The spool the Stop's notice went into, where it announced one.
    std::optional<std::string> spool;
};

struct GuardedStop {
    std::time_t time = 0;  // when the last Stop so guarded ran
    std::string brox_version;
    std::string session;
    std::string guard;  // "BROX_ECHO_COMMUNE" or "stop_hook_active"
    std::string value;  // BROX_ECHO_COMMUNE's value; "true" for stop_hook_active
};

// "2026-12-16T15:18:30Z".
std::string stop_time_text(std::time_t time);

// A record as the file holds it: one compact JSON object, each text cut to a bounded length.
std::string render_stop_record(const StopRecord& record);

enum class StopRecordState {
    missing,     // no Stop recorded itself in this home yet
    ok,          // the record is read
    malformed,   // not a JSON object of the record's shape; `defect` says why
    foreign,     // a JSON object, but not a record of brox's
    unreadable,  // there but not readable, a symlink, a directory, too large; the read says why
};

// What is wrong with a record that is malformed.
struct RecordDefect {
    enum class Kind {
        not_json_object,
        field_missing,  // a field the record has is missing
        field_wrong,    // `field` is not what the record holds there: `expected` says what is
    };
    Kind kind = Kind::not_json_object;
    std::string field;
    std::string_view expected;  // "a string", "YYYY-MM-DDTHH:MM:SSZ", ...
};

// How a record's file was found.
struct RecordFile {
    StopRecordState state = StopRecordState::missing;
    std::string path;
    // For unreadable: how the read failed (ELOOP: a symlink, which is not followed).
    ReadStatus status = ReadStatus::absent;
    int error = 0;
    std::size_t limit = 0;
    RecordDefect defect;  // for malformed
};

struct StopRecordRead : RecordFile {
    StopRecord record;
};

struct GuardedStopRead : RecordFile {
    GuardedStop record;
};

StopRecordRead read_stop_record(const std::string& home);
GuardedStopRead read_guarded_stop(const std::string& home);

// Thrown when a file stands in a record's place that brox cannot read as a record of its own,
// or as a file at all: it is someone else's to keep or move, and is left as it is.
class RecordInTheWay : public std::runtime_error {
  public:
    explicit RecordInTheWay(RecordFile found);
    const RecordFile& found() const { return found_; }

  private:
    RecordFile found_;
};

enum class Kept {
    written,  // the file now holds the record
    marked,   // it held the same already, of an earlier time: only its time was marked
};

// Keeps the record in place of the last one, atomically; Stops that run at once may each write
// theirs, and the last one stays. Throws RecordInTheWay where the file in its place is not
// brox's.
Kept write_stop_record(const std::string& home, const StopRecord& record);
Kept write_guarded_stop(const std::string& home, const GuardedStop& record);

std::string_view stop_record_state_key(StopRecordState state);

}  // namespace brox
