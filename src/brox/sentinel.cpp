/*
 * Reads, classifies and replaces the small JSON file that holds the last seen version.
 * read_sentinel keeps the raw read beside the parsed version; state() derives the state from those
 * two, and why_malformed goes back to the raw text to explain a rejection. Writing goes through
 * SentinelReplacement, which refuses a symlink, prepares the new text and puts it in place only on
 * commit(). Callers must hold a FileLock for that, while the reading functions ask for none.
 */
#include "brox/sentinel.h"

#include <fcntl.h>
#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <stdexcept>

#include "brox/json_members.h"
#include "brox/printable.h"

namespace brox {

std::string sentinel_path(const std::string& home) {
    return home + "/last-seen-version.json";
}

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
    // Not following first costs nothing for a plain file and tells a link apart.
    sentinel.file = read_file(path, kMaxSentinelBytes, O_NOFOLLOW);
    // With O_NOFOLLOW, ELOOP means the last part of the path is a link or the links before it form
    // a loop. The second read follows links, so its result replaces the first, and a dangling or
    // looping link shows in the new status while linked stays true.
    if (sentinel.file.status == ReadStatus::failed && sentinel.file.error == ELOOP) {
        sentinel.linked = true;
        sentinel.file = read_file(path, kMaxSentinelBytes);
    }
    if (sentinel.file.status == ReadStatus::ok)
        sentinel.version = parse_sentinel(sentinel.file.text);
    return sentinel;
}

// A version is set only after an ok read, so an ok status that gets past the first test means the
// text did not parse.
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

// The first bytes of a malformed sentinel, shown in the line that says so.
constexpr std::size_t kQuotedSentinelBytes = 40;

// Expects a sentinel whose state is malformed: it repeats the steps of parse_sentinel to find the
// one that failed, and a valid version would be reported as invalid.
std::string why_malformed(const Sentinel& sentinel) {
    if (sentinel.file.status == ReadStatus::too_large) {
        return fmt::format("it is larger than the {} a sentinel may hold",
                           byte_size(kMaxSentinelBytes));
    }
    const std::string& text = sentinel.file.text;
    std::array<JsonMember, 1> members{{{"version", {}}}};
    std::string why;
    if (!read_json_members(text, members)) {
        why = "it is not a JSON object";
    } else if (const auto* version = member_as<std::string>(members[0])) {
        why = fmt::format("its \"version\" {:?} is not a semantic version", *version);
    } else {
        why = "it has no string member \"version\"";
    }
    return fmt::format("{}; it held {}", why, quoted_start(text, kQuotedSentinelBytes));
}

// Bytes count only when both reads are ok. For other statuses an equal status is enough; the error
// code and linked are not compared.
bool same_sentinel(const Sentinel& a, const Sentinel& b) {
    if (a.file.status != b.file.status) return false;
    return a.file.status != ReadStatus::ok || a.file.text == b.file.text;
}

std::string sentinel_text(const Version& version) {
    // A valid version holds only [0-9A-Za-z.+-], so it needs no JSON escaping.
    return "{\"version\":\"" + version.text() + "\"}";
}

std::string linked_sentinel_problem(const std::string& path) {
    return fmt::format(
        "the sentinel {} is a symlink, which brox reads but never writes through: replace the "
        "link with a copy of the file it points to, or remove it",
        path);
}

namespace {

// Runs before the replacement is prepared, so that nothing is written beside a link either.
const std::string& not_linked(const std::string& path) {
    if (is_symlink(path)) throw std::runtime_error(linked_sentinel_problem(path));
    return path;
}

}  // namespace

// The lock parameter is unnamed because it is never used: it only makes the caller show a lock.
SentinelReplacement::SentinelReplacement(const std::string& path, const Version& version,
                                         const FileLock&)
    : replacement_(not_linked(path), sentinel_text(version)) {}

void write_sentinel(const std::string& path, const Version& version, const FileLock& held) {
    SentinelReplacement(path, version, held).commit();
}

}  // namespace brox
