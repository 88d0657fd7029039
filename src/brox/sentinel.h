#pragma once

// The sentinel <home>/last-seen-version.json records the last version the user was told
// about, as exactly {"version":"X"} with no line ending.

#include <optional>
#include <string>
#include <string_view>

#include "brox/semver.h"
#include "brox/sys.h"

namespace brox {

// Larger files are not sentinels brox wrote; they count as malformed.
inline constexpr std::size_t kMaxSentinelBytes = std::size_t{64} * 1024;

std::string sentinel_path(const std::string& home);
// The lock file beside the sentinel that serialises every change to it.
std::string sentinel_lock_path(const std::string& home);

struct Sentinel {
    FileText file;                   // the raw read, kept to detect a change by another process
    std::optional<Version> version;  // empty: missing, unreadable, not a JSON object, or no valid version
};

// The version a sentinel's text names; nothing if the text is not a JSON object whose `version`
// is a valid version.
std::optional<Version> parse_sentinel(std::string_view text);

Sentinel read_sentinel(const std::string& path);

// True if both reads saw the same state: both absent, or the same bytes.
bool same_sentinel(const Sentinel& a, const Sentinel& b);

std::string sentinel_text(const Version& version);

// Atomically replaces the sentinel; the caller holds the sentinel lock.
void write_sentinel(const std::string& path, const Version& version);

}  // namespace brox
