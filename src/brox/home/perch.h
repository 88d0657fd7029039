#pragma once

// A perch is a running brox instance registered under <home>/broxery/<id>/: an empty `ready`
// file marks it as usable and `info.json` says which host session it serves.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brox {

// Perch records are a few hundred bytes; anything far larger is not one.
inline constexpr std::size_t kMaxPerchRecordBytes = std::size_t{64} * 1024;

// Only a live perch has an echo commune; every other mode ("listen", "psyche", none) is alike
// to brox.
enum class PerchMode { other, live };

// A live perch's echo commune runs in the sibling directory <id>-psyche.
inline constexpr std::string_view kPsycheSuffix = "-psyche";

struct Perch {
    std::string id;
    std::string dir;  // <home>/broxery/<id>
    PerchMode mode = PerchMode::other;
};

// What info.json says about a perch, as far as choosing one needs.
struct PerchRecord {
    std::string session_id;
    long long pid = 0;
    PerchMode mode = PerchMode::other;
};

// Nothing unless `text` is a JSON object with a string `session_id` and an integer `pid`.
std::optional<PerchRecord> parse_perch_record(std::string_view text);

std::string broxery_dir(const std::string& home);

// <home>/broxery/<id>-psyche: where the perch's echo commune runs.
std::string psyche_dir(const Perch& perch);

// The perch whose record names `session_id` and a running process; among several, the first in
// byte order of the id. Unreadable or malformed records are skipped. An empty session, or a
// missing broxery directory, yields nothing.
std::optional<Perch> resolve_perch(const std::string& home, std::string_view session_id);

// Why a perch directory cannot be announced into.
enum class PerchProblem {
    none,             // usable: ready, and its pid is running
    other_session,    // its record names another session (only a scan for one session says so)
    no_record,        // no info.json
    not_regular,      // info.json is a directory, FIFO or the like
    too_large,        // info.json is larger than kMaxPerchRecordBytes
    unreadable,       // info.json cannot be read; `error` holds errno
    not_json,         // info.json is not one JSON object; `detail` says where it fails
    no_session,       // no string `session_id`
    pid_missing,      // no `pid`
    pid_not_integer,  // a `pid` that is no integer (a string, a float, ...)
    not_ready,        // no `ready` beside the record
    not_running,      // the record's pid names no running process
};

struct PerchEntry {
    std::string id;
    PerchProblem problem = PerchProblem::none;
    std::optional<PerchRecord> record;  // from not_ready on
    // The record's pid names a running process: known for every record of a report, and for a
    // usable perch.
    bool running = false;
    int error = 0;       // errno, for unreadable
    std::string detail;  // the parser's words, for not_json
    // Set for <id>-psyche when <id> is a perch directory too: the echo commune's sibling of that
    // perch, which is no perch of its own to report on, unless a Stop would announce into it.
    bool psyche_sibling = false;
};

// Reads and judges the perch directory `id` under the open broxery directory, with one read of
// its record into `buffer` (kMaxPerchRecordBytes + 1 bytes). With `session_id` (the Stop's scan)
// it stops as soon as the record cannot name that session; without (a report) it reads in full
// and says which defect keeps the perch from use.
PerchEntry examine_perch(int broxery_fd, std::string id, std::span<char> buffer,
                         std::optional<std::string_view> session_id = std::nullopt);

// A record that cannot say which session a perch serves or which process runs it: something
// its owner must fix, as opposed to a perch that is not ready yet or whose process has ended,
// which is how perches come and go.
bool is_defect(PerchProblem problem);

// Every directory under broxery/, in the order resolve_perch tries them, with what stands in
// the way of each. Reads every record in full, so it is for reports, not for the Stop hook.
// `error` is why the broxery directory could not be listed (ENOENT: there is none), or 0.
struct PerchScan {
    std::vector<PerchEntry> entries;
    int error = 0;
};
PerchScan examine_perches(const std::string& home);

// Marks each <id>-psyche entry whose <id> is a perch directory too as its echo commune's
// sibling, except `chosen`, the perch a Stop would announce into, which is a perch even then.
void mark_psyche_siblings(std::vector<PerchEntry>& perches, const std::optional<Perch>& chosen);

}  // namespace brox
