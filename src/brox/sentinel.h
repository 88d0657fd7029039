#pragma once

// The sentinel <home>/last-seen-version.json records the last version the user was told
// about, as exactly {"version":"X"} with no line ending.

#include <optional>
#include <string>
#include <string_view>

#include "brox/atomic_file.h"
#include "brox/semver.h"
#include "brox/sys.h"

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

struct Sentinel {
    FileText file;                   // the raw read, kept to detect a change by another process
    std::optional<Version> version;  // set exactly when the state is `valid`
    // A symlink stands in the sentinel's place (a dotfile manager's, say). It is read through,
    // but brox never writes through it, so it cannot be replaced: see SentinelReplacement.
    bool linked = false;

    SentinelState state() const;
};

// The state's name in version-status's JSON.
std::string_view sentinel_state_key(SentinelState state);

// For a malformed sentinel: why it is none, with its first bytes escaped, such as
// `its "version" "$(echo pwned)" is not a semantic version; it began "{\"version\":..."`.
std::string why_malformed(const Sentinel& sentinel);

// The version a sentinel's text names; nothing if the text is not a JSON object whose `version`
// is a valid version.
std::optional<Version> parse_sentinel(std::string_view text);

Sentinel read_sentinel(const std::string& path);

// True if both reads saw the same state: both absent, or the same bytes.
bool same_sentinel(const Sentinel& a, const Sentinel& b);

std::string sentinel_text(const Version& version);

// That a symlink stands in the sentinel's place and is never written through, with the fix.
std::string linked_sentinel_problem(const std::string& path);

// The sentinel's next content, written and synced beside it but not yet in its place, so that a
// home that cannot take it (read-only, full) fails before anything else is done; commit() puts
// it in place atomically. Dropped uncommitted, it leaves the sentinel as it was. Only the holder
// of the sentinel lock may make one. This is the one way brox writes the sentinel, and it
// throws, writing nothing, when a symlink stands in the sentinel's place: renaming over the
// link would replace it with a file and leave the file it points to as it was.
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
