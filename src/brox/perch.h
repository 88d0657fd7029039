#pragma once

// A perch is a running brox instance registered under <home>/broxery/<id>/: an empty `ready`
// file marks it as usable and `info.json` says which host session it serves.

#include <optional>
#include <string>
#include <string_view>

namespace brox {

// Perch records are a few hundred bytes; anything far larger is not one.
inline constexpr std::size_t kMaxPerchRecordBytes = std::size_t{64} * 1024;

struct Perch {
    std::string id;
    std::string dir;   // <home>/broxery/<id>
    std::string mode;  // "live", "listen", "psyche", ...; empty if the record has none
};

// What info.json says about a perch, as far as choosing one needs.
struct PerchRecord {
    std::string session_id;
    long long pid = 0;
    std::string mode;  // empty if the record has none
};

// Nothing unless `text` is a JSON object with a string `session_id` and an integer `pid`.
std::optional<PerchRecord> parse_perch_record(std::string_view text);

std::string broxery_dir(const std::string& home);

// The perch whose record names `session_id` and a live process; among several, the first in
// byte order of the id. Unreadable or malformed records are skipped. An empty session, or a
// missing broxery directory, yields nothing.
std::optional<Perch> resolve_perch(const std::string& home, std::string_view session_id);

// kill(pid, 0) semantics: the process exists, even if it belongs to another user.
bool process_alive(long long pid);

}  // namespace brox
