#pragma once

// The sentinel <home>/last-seen-version.json records the last version the user was told
// about, as exactly {"version":"X"} with no line ending.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "brox/home/atomic_file.h"
#include "brox/sys/semver.h"
#include "brox/sys/sys.h"

namespace brox {

// Larger files are not sentinels brox wrote; they count as malformed.
inline constexpr std::size_t kMaxSentinelBytes = std::size_t{64} * 1024;

std::string sentinel_path(const std::string& home);
// The lock file beside the sentinel that serialises every change to it.
std::string sentinel_lock_path(const std::string& home);

class FileLock;

enum class SentinelState {
    missing,     // no file: a first install
    malformed,   // a readable file that is no sentinel (or far too large for one): a first install
    unreadable,  // there but not readable (permissions, I/O error, not a regular file): left alone
    valid,       // names a version
};

// Why a readable file names no version: it is no sentinel of brox's.
struct SentinelDefect {
    enum class Kind {
        too_large,        // larger than kMaxSentinelBytes
        not_json_object,  // not one JSON object
        no_version,       // no string member "version"
        not_semver,       // its "version" is no semantic version: `version` holds it
    };
    Kind kind = Kind::not_json_object;
    std::string version;
};

// What a sentinel's text says: the version it names, or why it names none.
struct SentinelContent {
    std::optional<Version> version;
    SentinelDefect defect;  // when there is no version
};

// The one reading of a sentinel's text.
SentinelContent parse_sentinel(std::string_view text);

struct Sentinel {
    FileText file;                   // the raw read, kept to detect a change by another process
    std::optional<Version> version;  // set exactly when the state is `valid`
    std::optional<SentinelDefect> defect;  // set exactly when the state is `malformed`
    // A symlink stands in the sentinel's place (a dotfile manager's, say). It is read through,
    // but brox never writes through it, so it cannot be replaced: see SentinelReplacement.
    bool linked = false;

    SentinelState state() const;
};

// The state's name in version-status's JSON.
std::string_view sentinel_state_key(SentinelState state);

Sentinel read_sentinel(const std::string& path);

// True if both reads saw the same state: both absent, or the same bytes.
bool same_sentinel(const Sentinel& a, const Sentinel& b);

std::string sentinel_text(const Version& version);

// Thrown where brox would write the sentinel through a symlink that stands in its place.
class LinkedSentinel : public std::runtime_error {
  public:
    explicit LinkedSentinel(const std::string& path);
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The sentinel's next content, written and synced beside it but not yet in its place, so that a
// home that cannot take it (read-only, full) fails before anything else is done; commit() puts
// it in place atomically. Dropped uncommitted, it leaves the sentinel as it was. Only the holder
// of the sentinel lock may make one. This is the one way brox writes the sentinel, and it throws
// LinkedSentinel, writing nothing, when a symlink stands in the sentinel's place: renaming over
// the link would replace it with a file and leave the file it points to as it was.
class SentinelReplacement {
  public:
    SentinelReplacement(const std::string& path, const Version& version, const FileLock& held);

    void commit() { replacement_.commit(); }

  private:
    PreparedReplacement replacement_;
};

// Atomically replaces the sentinel: a SentinelReplacement committed at once.
void write_sentinel(const std::string& path, const Version& version, const FileLock& held);

}  // namespace brox
