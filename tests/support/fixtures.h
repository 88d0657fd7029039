#pragma once
// The files a test lays in its sandbox before running brox, with the values
// of the home most tests lay, and what it reads back afterwards: the
// sentinel, whether an entry is there, a snapshot of a tree. Writes replace
// whole files and throw std::system_error (or
// std::filesystem::filesystem_error) on failure.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brox_test {

// The values of the home most tests lay: the perch "test-brox" listening for the session
// "test-session", and an upgrade from 1.10.9 to 1.10.10 to announce.
inline constexpr std::string_view kPerchId = "test-brox";
inline constexpr std::string_view kSessionId = "test-session";
inline constexpr std::string_view kOldVersion = "1.10.9";
inline constexpr std::string_view kNewVersion = "1.10.10";

// A pid no process can have: above the kernel's largest pid_max.
inline constexpr long long kDeadPid = 2147483647;

std::filesystem::path sentinel_path(const std::filesystem::path& root);
std::filesystem::path perch_dir(const std::filesystem::path& root, std::string_view perch_id);

// <root>/broxery/<perch_id>/ with an empty `ready` and an info.json naming `session_id`, `pid`
// (also as its parent), `mode` and `state`: a perch as brox finds one.
void write_perch(const std::filesystem::path& root, std::string_view perch_id,
                 std::string_view session_id, long long pid, std::string_view mode = "listen",
                 std::string_view state = "listener");
// A listening perch of the session kSessionId, owned by this process.
void write_perch(const std::filesystem::path& root, std::string_view perch_id);
// A listening perch whose record names `session_id`, for tests with many
// sessions in one home.
void write_perch_for_session(const std::filesystem::path& root, std::string_view perch_id,
                             std::string_view session_id);
void write_perch_with_psyche(const std::filesystem::path& root, std::string_view perch_id);
// The sentinel's exact text for `version`, {"version":"<version>"}, with `version` inserted
// verbatim, not JSON-escaped.
std::string sentinel_text(std::string_view version);
void write_sentinel(const std::filesystem::path& root, std::string_view version);
void write_sentinel_text(const std::filesystem::path& root, std::string_view text);
void write_changelog(const std::filesystem::path& root);
// Writes `bytes` to `path`, replacing the file.
void write_file(const std::filesystem::path& path, std::string_view bytes);

// write_perch, then write_changelog.
void lay_perch_and_changelog(const std::filesystem::path& root, std::string_view perch_id);
// lay_perch_and_changelog, then a sentinel naming `old_version`: an upgrade that brox must
// announce unless a guard stops it.
void lay_pending_upgrade(const std::filesystem::path& root, std::string_view perch_id = kPerchId,
                         std::string_view old_version = kOldVersion);

// The whole file's bytes; nothing when it is missing or cannot be read. Never throws.
std::optional<std::string> read_file(const std::filesystem::path& path);

// The whole sentinel text; nothing when it is missing, unreadable or not
// valid UTF-8. Never throws.
std::optional<std::string> read_sentinel(const std::filesystem::path& root);

// Whether any file-system entry is at `path`, a dangling link included; one that cannot be
// examined counts as absent.
bool entry_exists(const std::filesystem::path& path);

// Every entry under `root` with its kind, mode and, for files, size and modification time:
// what a command that changes nothing must leave as it found.
std::string tree_snapshot(const std::filesystem::path& root);

// The six-entry changelog, 1.10.10 down to 1.10.5 (312 bytes).
extern const std::string_view kSixEntryChangelog;

// `block`, the reference block with brox's two command lines as the canonical block writes them
// ("brox version-notes 1.10.9 1.10.10"), with those lines as a Stop run by `brox` with the plugin
// root `root` writes them: brox and the changelog by their resolved paths (which the tests keep
// free of what a shell would quote).
std::string with_notes_commands(std::string block, const std::filesystem::path& brox,
                                const std::filesystem::path& root);

}  // namespace brox_test
