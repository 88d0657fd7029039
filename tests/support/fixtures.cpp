/*
 * Lays out the files that a test scene needs under a root directory and reads them back for
 * checks. The writers for perches, the sentinel and the changelog all end in write_file, where a
 * failed system call is reported through sys_check, and the lay_ functions combine them into whole
 * starting states. The readers instead turn failure into an empty optional, so a missing file is
 * an answer and not an error. The last two functions serve comparisons, one by describing a tree
 * as text and one by adapting expected text to real paths.
 */
#include "fixtures.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <new>
#include <nlohmann/json.hpp>

#include "sys_check.h"
#include "text.h"
#include "unique_fd.h"

namespace brox_test {

// Newest first. Compared as plain text 1.10.10 sorts before 1.10.9, so this order only holds when
// the parts are compared as numbers.
const std::string_view kSixEntryChangelog =
    "# Changelog\n"
    "\n"
    "## [1.10.10] - 2026-05-16\n"
    "\n"
    "- Multi-step test entry for 1.10.10.\n"
    "\n"
    "## [1.10.9] - 2026-05-15\n"
    "\n"
    "- Entry for 1.10.9.\n"
    "\n"
    "## [1.10.8] - 2026-05-14\n"
    "\n"
    "- Entry for 1.10.8.\n"
    "\n"
    "## [1.10.7] - 2026-05-13\n"
    "\n"
    "- Entry for 1.10.7.\n"
    "\n"
    "## [1.10.6] - 2026-05-12\n"
    "\n"
    "- Entry for 1.10.6.\n"
    "\n"
    "## [1.10.5] - 2026-05-11\n"
    "\n"
    "- Entry for 1.10.5.\n";

namespace {

// Holds views and owns no text, so whatever a role is built from must outlive the call it is
// passed to.
struct PerchRole {
    std::string_view mode;
    std::string_view session_id;
    std::string_view state;
};

constexpr PerchRole kListener{"listen", kSessionId, "listener"};
constexpr PerchRole kLive{"live", "test-session-live", "live"};
constexpr PerchRole kPsyche{"psyche", "test-session-psyche", "psyche"};

void write_perch_as(const std::filesystem::path& root, std::string_view perch_id,
                    const PerchRole& role) {
    // The tool checks that the recorded processes are alive; the suite's
    // own id is alive for as long as the tool runs.
    write_perch(root, perch_id, role.session_id, ::getpid(), role.mode, role.state);
}

}  // namespace

std::filesystem::path sentinel_path(const std::filesystem::path& root) {
    return root / "last-seen-version.json";
}

std::filesystem::path perch_dir(const std::filesystem::path& root, std::string_view perch_id) {
    return root / "broxery" / perch_id;
}

// Replaces an existing file, but the directory must already exist, as open creates only the file
// itself. Empty input skips the loop and leaves an empty file.
void write_file(const std::filesystem::path& path, std::string_view bytes) {
    const std::string name = path.string();
    UniqueFd fd(sys_check(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666),
                          "open " + name));
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
        if (n == -1 && errno == EINTR) continue;
        sys_check(n, "write " + name);
        // A write may take only part of the bytes, so the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // Closed explicitly with a label because close can be the first call to report that earlier
    // writes failed.
    fd.close("close " + name);
}

void write_perch(const std::filesystem::path& root, std::string_view perch_id,
                 std::string_view session_id, long long pid, std::string_view mode,
                 std::string_view state) {
    const std::filesystem::path dir = perch_dir(root, perch_id);
    // An existing directory is no error, so writing a perch twice simply replaces both of its
    // files.
    std::filesystem::create_directories(dir);
    write_file(dir / "ready", "");

    // The ordered type keeps the keys in the order of insertion, where the plain json type would
    // sort them.
    nlohmann::ordered_json record;
    record["brox_id"] = perch_id;
    record["started"] = "2026-05-17 00:00:00 PDT";
    record["pid"] = pid;
    record["parent_pid"] = pid;
    record["mode"] = mode;
    record["session_id"] = session_id;
    record["state"] = state;
    // Written as [] explicitly; a default json value would come out as null.
    record["project_history"] = nlohmann::ordered_json::array();
    write_file(dir / "info.json", record.dump());
}

void write_perch(const std::filesystem::path& root, std::string_view perch_id) {
    write_perch_as(root, perch_id, kListener);
}

void write_perch_for_session(const std::filesystem::path& root, std::string_view perch_id,
                             std::string_view session_id) {
    // Only the session differs from the standard listener perch.
    write_perch_as(root, perch_id, {kListener.mode, session_id, kListener.state});
}

// Writes two perches: for the id p1 these are p1 and p1-psyche, each with its own session id.
void write_perch_with_psyche(const std::filesystem::path& root, std::string_view perch_id) {
    write_perch_as(root, perch_id, kLive);
    write_perch_as(root, std::string(perch_id) + "-psyche", kPsyche);
}

// The version is pasted in without escaping, so a quote or backslash in it would give broken JSON.
std::string sentinel_text(std::string_view version) {
    return "{\"version\":\"" + std::string(version) + "\"}";
}

void write_sentinel(const std::filesystem::path& root, std::string_view version) {
    write_file(sentinel_path(root), sentinel_text(version));
}

// Takes the whole text as it is, so a test can also store content that sentinel_text would never
// produce.
void write_sentinel_text(const std::filesystem::path& root, std::string_view text) {
    write_file(sentinel_path(root), text);
}

void write_changelog(const std::filesystem::path& root) {
    write_file(root / "CHANGELOG.md", kSixEntryChangelog);
}

void lay_perch_and_changelog(const std::filesystem::path& root, std::string_view perch_id) {
    write_perch(root, perch_id);
    write_changelog(root);
}

void lay_pending_upgrade(const std::filesystem::path& root, std::string_view perch_id,
                         std::string_view old_version) {
    lay_perch_and_changelog(root, perch_id);
    write_sentinel(root, old_version);
}

// An empty file gives an empty string and a failure gives no value. A directory may open but
// cannot be read, so it also gives no value, and an error halfway drops the bytes read so far.
std::optional<std::string> read_file(const std::filesystem::path& path) {
    try {
        const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.valid()) return std::nullopt;
        std::string bytes;
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n == -1 && errno == EINTR) continue;
            if (n == -1) return std::nullopt;
            if (n == 0) return bytes;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<std::string> read_sentinel(const std::filesystem::path& root) {
    try {
        std::optional<std::string> text = read_file(sentinel_path(root));
        // Text that is not valid UTF-8 counts as no sentinel at all.
        if (text && !is_valid_utf8(*text)) return std::nullopt;
        return text;
    } catch (...) {
        return std::nullopt;
    }
}

// Does not follow links, so a dangling link exists. If the path cannot be examined the status is
// unknown, which reads as not existing.
bool entry_exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Gives one line for each entry below the root, the root itself left out. The modification time in
// it reveals a file that was rewritten with the same bytes.
std::string tree_snapshot(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::string out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::file_status status = fs::symlink_status(entry.path());
        out += fmt::format("{} {} {:o}", entry.path().string(), static_cast<int>(status.type()),
                           static_cast<unsigned>(status.permissions()));
        // Size and time are added for regular files only; a directory's size is not portably
        // defined, and a link is described as a link because its target is not followed.
        if (status.type() == fs::file_type::regular) {
            out += fmt::format(" {} {}", fs::file_size(entry.path()),
                               fs::last_write_time(entry.path()).time_since_epoch().count());
        }
        out += "\n";
    }
    return out;
}

std::string with_notes_commands(std::string block, const std::filesystem::path& brox,
                                const std::filesystem::path& root) {
    std::error_code error;
    const std::filesystem::path changelog = root / "CHANGELOG.md";
    // Falls back to the plain path when the changelog does not exist, whereas a missing brox makes
    // its canonical call below throw.
    const std::filesystem::path resolved = std::filesystem::canonical(changelog, error);
    const std::string command = fmt::format("\n{} version-notes 1.10.9 1.10.10 --changelog {}",
                                            std::filesystem::canonical(brox).string(),
                                            (error ? changelog : resolved).string());
    // The leading newline ties the match to the start of a line. The searches add a newline or the
    // --highlights option, so that a longer version such as 1.10.100 does not match.
    const std::string canonical = "\nbrox version-notes 1.10.9 1.10.10";
    // Only the command is replaced and the newline after it stays. The search resumes exactly at
    // that newline, so a command on the very next line is found too, while the inserted paths are
    // not searched again.
    for (std::size_t at = block.find(canonical + "\n"); at != std::string::npos;
         at = block.find(canonical + "\n", at + command.size())) {
        block.replace(at, canonical.size(), command);
    }
    // Here the option stays behind the inserted text, so the line ends in the changelog path
    // followed by --highlights. Lines changed by the first loop cannot match, as they now start
    // with an absolute path.
    for (std::size_t at = block.find(canonical + " --highlights"); at != std::string::npos;
         at = block.find(canonical + " --highlights", at + command.size())) {
        block.replace(at, canonical.size(), command);
    }
    return block;
}

}  // namespace brox_test
