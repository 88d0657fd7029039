#include "brox/sentinel.h"

#include <array>

#include "brox/atomic_file.h"
#include "brox/json_members.h"

namespace brox {

std::string sentinel_path(const std::string& home) { return home + "/last-seen-version.json"; }

std::string sentinel_lock_path(const std::string& home) {
    return home + "/last-seen-version.json.lock";
}

std::optional<Version> parse_sentinel(std::string_view text) {
    std::array<JsonMember, 1> members{{{"version", {}}}};
    if (!read_json_members(text, members)) return std::nullopt;
    const auto* version = member_as<std::string>(members[0]);
    if (version == nullptr) return std::nullopt;
    return Version::parse(*version);
}

Sentinel read_sentinel(const std::string& path) {
    Sentinel sentinel;
    sentinel.file = read_file(path, kMaxSentinelBytes);
    if (sentinel.file.status == ReadStatus::ok) sentinel.version = parse_sentinel(sentinel.file.text);
    return sentinel;
}

SentinelState Sentinel::state() const {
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

std::string_view describe(SentinelState state) {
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
    return a.file.status != ReadStatus::ok || a.file.text == b.file.text;
}

std::string sentinel_text(const Version& version) {
    // A valid version holds only [0-9A-Za-z.+-], so it needs no JSON escaping.
    return "{\"version\":\"" + version.text() + "\"}";
}

void write_sentinel(const std::string& path, const Version& version, const FileLock&) {
    replace_file_atomically(path, sentinel_text(version));
}

}  // namespace brox
