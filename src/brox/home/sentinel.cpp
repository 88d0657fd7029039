/*
 * Reads, classifies and replaces the small JSON file that names the last announced version. A read
 * turns raw bytes into either a version or a defect, and the state is worked out from these on
 * demand rather than stored. A writer takes the lock, reads again and compares that with its
 * earlier read, and only then prepares a replacement and commits it.
 */
#include "brox/home/sentinel.h"

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <stdexcept>

#include "brox/home/json_members.h"

namespace brox {

std::string sentinel_path(const std::string& home) {
    return home + "/last-seen-version.json";
}

std::string sentinel_lock_path(const std::string& home) {
    return home + "/last-seen-version.json.lock";
}

SentinelContent parse_sentinel(std::string_view text) {
    SentinelContent content;
    std::array<JsonMember, 1> members{{{"version", {}}}};
    if (!read_json_members(text, members)) {
        content.defect.kind = SentinelDefect::Kind::not_json_object;
        return content;
    }
    // Null stands for a missing member and for one that is no string, so {"version":3} ends as
    // no_version.
    const auto* version = member_as<std::string>(members[0]);
    if (version == nullptr) {
        content.defect.kind = SentinelDefect::Kind::no_version;
        return content;
    }
    content.version = Version::parse(*version);
    if (!content.version) content.defect = {SentinelDefect::Kind::not_semver, *version};
    return content;
}

Sentinel read_sentinel(const std::string& path) {
    Sentinel sentinel;
    // Not following first costs nothing for a plain file and tells a link apart.
    sentinel.file = read_file(path, kMaxSentinelBytes, O_NOFOLLOW);
    // O_NOFOLLOW makes open fail with ELOOP on a link. Links that form a loop fail the second read
    // as well, which leaves linked set and the state unreadable.
    if (sentinel.file.status == ReadStatus::failed && sentinel.file.error == ELOOP) {
        sentinel.linked = true;
        sentinel.file = read_file(path, kMaxSentinelBytes);
    }
    if (sentinel.file.status == ReadStatus::too_large) {
        sentinel.defect = SentinelDefect{SentinelDefect::Kind::too_large, {}};
    } else if (sentinel.file.status == ReadStatus::ok) {
        SentinelContent content = parse_sentinel(sentinel.file.text);
        sentinel.version = std::move(content.version);
        // A parsed version comes with a default defect, which must not be passed on.
        if (!sentinel.version) sentinel.defect = std::move(content.defect);
    }
    return sentinel;
}

SentinelState Sentinel::state() const {
    // A version is set only after an ok read, so ok in the switch below means that parsing failed.
    if (version) return SentinelState::valid;
    switch (file.status) {
        case ReadStatus::absent:
            return SentinelState::missing;
        case ReadStatus::ok:
        case ReadStatus::too_large:
            return SentinelState::malformed;
        case ReadStatus::not_regular:
        case ReadStatus::failed:
            break;
    }
    return SentinelState::unreadable;
}

std::string_view sentinel_state_key(SentinelState state) {
    switch (state) {
        case SentinelState::missing:
            return "missing";
        case SentinelState::malformed:
            return "malformed";
        case SentinelState::unreadable:
            return "unreadable";
        case SentinelState::valid:
            return "valid";
    }
    return "unknown";
}

bool same_sentinel(const Sentinel& a, const Sentinel& b) {
    if (a.file.status != b.file.status) return false;
    // Only ok reads have text to compare: two failed reads count as the same even if their errors
    // differ.
    return a.file.status != ReadStatus::ok || a.file.text == b.file.text;
}

std::string sentinel_text(const Version& version) {
    // A valid version holds only [0-9A-Za-z.+-], so it needs no JSON escaping.
    return "{\"version\":\"" + version.text() + "\"}";
}

LinkedSentinel::LinkedSentinel(const std::string& path)
    : std::runtime_error("a symlink in the sentinel's place: " + path), path_(path) {}

namespace {

// Runs before the replacement is prepared, so that nothing is written beside a link either.
const std::string& not_linked(const std::string& path) {
    if (is_symlink(path)) throw LinkedSentinel(path);
    return path;
}

}  // namespace

// The lock is never looked at here; the parameter makes callers have one, and they must see that
// it is the sentinel's.
SentinelReplacement::SentinelReplacement(const std::string& path, const Version& version,
                                         const FileLock&)
    : replacement_(not_linked(path), sentinel_text(version)) {}

void write_sentinel(const std::string& path, const Version& version, const FileLock& held) {
    SentinelReplacement(path, version, held).commit();
}

}  // namespace brox
