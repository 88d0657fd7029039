#pragma once

// The record of the last Stop, <home>/last-stop.json: when it ran, in which session, with which
// settings, what it decided and did, and what it said on stderr. hook-idle keeps it for the
// Stops that did something or met something in the way; version-status reads it, so that a
// report made in a terminal can say where the host's environment differs. A few KiB at most.

#include <cstddef>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "brox/environment.h"
#include "brox/sys.h"

namespace brox {

// The most a record brox writes holds: its texts are cut shorter until it fits.
inline constexpr std::size_t kMaxWrittenStopRecordBytes = std::size_t{8} * 1024;
// Twice that: a larger file is no record of brox's.
inline constexpr std::size_t kMaxStopRecordBytes = 2 * kMaxWrittenStopRecordBytes;

std::string stop_record_path(const std::string& home);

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
    std::time_t time = 0;
    std::string brox_version;  // the brox that ran the Stop
    std::string session;       // empty: the input named none
    bool stop_hook_active = false;
    std::vector<Setting> settings;
    std::string home;     // the home as resolved
    std::string verdict;  // verdict_key's name
    std::string did;      // what the Stop did, in a sentence
    std::vector<std::string> stderr_lines;
};

// "2026-12-16T15:18:30Z".
std::string stop_time_text(std::time_t time);

// The record as the file holds it: one compact JSON object, each text cut to a bounded length.
std::string render_stop_record(const StopRecord& record);

enum class StopRecordState {
    missing,     // no Stop recorded itself in this home yet
    ok,          // `record` holds it
    malformed,   // not a JSON object of the record's shape; `defect` says why
    foreign,     // a JSON object, but not a record of brox's
    unreadable,  // there but not readable, a symlink, a directory, too large; `file` says why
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

struct StopRecordRead {
    StopRecordState state = StopRecordState::missing;
    std::string path;
    // For unreadable: how the read failed (ELOOP: a symlink, which is not followed).
    ReadStatus status = ReadStatus::absent;
    int error = 0;
    std::size_t limit = 0;
    RecordDefect defect;  // for malformed
    StopRecord record;
};

StopRecordRead read_stop_record(const std::string& home);

// Thrown when a file stands in the record's place that brox cannot read as a record of its own,
// or as a file at all: it is someone else's to keep or move, and is left as it is.
class RecordInTheWay : public std::runtime_error {
  public:
    explicit RecordInTheWay(StopRecordRead found);
    const StopRecordRead& found() const { return found_; }

  private:
    StopRecordRead found_;
};

// Writes the record in place of the last one, atomically; Stops that run at once may each write
// theirs, and the last one stays. Throws RecordInTheWay where the file in its place is not
// brox's.
void write_stop_record(const std::string& home, const StopRecord& record);

std::string_view stop_record_state_key(StopRecordState state);

}  // namespace brox
