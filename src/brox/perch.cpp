#include "brox/perch.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <system_error>
#include <vector>

#include "brox/json_members.h"
#include "brox/sys.h"

namespace brox {
namespace {

// The names under the broxery directory that may be perch directories, in byte order (which
// std::string's comparison is), the order the first match is taken in.
std::vector<std::string> perch_ids(DIR* broxery) {
    std::vector<std::string> ids;
    while (const dirent* entry = ::readdir(broxery)) {
        std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        // Plain files and the like cannot hold a record; skipping them here saves a call each.
        unsigned char type = entry->d_type;
        if (type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN) continue;
        ids.emplace_back(name);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Reads <id>/info.json into `buffer` (kMaxPerchRecordBytes + 1 bytes) with the fewest
// system calls: a Stop hook may scan thousands of perches, and these calls are its cost.
// One read is enough: a regular file yields everything up to the size asked for, so a shorter
// read is the whole record, and a full one means a file too large to be a record. A read cut
// short for any other reason leaves an incomplete object, which the parser rejects, so the
// record is skipped and never misread.
std::optional<std::string_view> read_record(int broxery_fd, const std::string& id,
                                            std::span<char> buffer) {
    std::string path = id + "/info.json";
    RegularFile file = open_regular(broxery_fd, path.c_str());
    if (file.status != ReadStatus::ok) return std::nullopt;
    ssize_t n;
    do {
        n = ::read(file.fd.get(), buffer.data(), buffer.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0 || static_cast<std::size_t>(n) > kMaxPerchRecordBytes) return std::nullopt;
    return std::string_view(buffer.data(), static_cast<std::size_t>(n));
}

// What keeps a perch with a valid record from being used.
PerchProblem check_usable(int broxery_fd, const std::string& id, const PerchRecord& record) {
    struct stat st;
    std::string ready = id + "/ready";
    if (::fstatat(broxery_fd, ready.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return PerchProblem::not_ready;
    }
    if (!process_alive(record.pid)) return PerchProblem::not_running;
    return PerchProblem::none;
}

// The record's mode if it serves `session_id`, is ready and names a live process. The session
// is compared first, so that the `ready` test and the liveness check cost a call only for the
// session's own perches.
std::optional<PerchMode> matching_record(int broxery_fd, const std::string& id,
                                         std::string_view session_id, std::span<char> buffer) {
    std::optional<std::string_view> text = read_record(broxery_fd, id, buffer);
    if (!text) return std::nullopt;
    // Without a backslash a JSON string is its raw bytes, so a record that does not hold the
    // session's bytes cannot name it and needs no parsing.
    bool escapes = text->find('\\') != std::string_view::npos;
    if (!escapes && text->find(session_id) == std::string_view::npos) return std::nullopt;
    std::optional<PerchRecord> record = parse_perch_record(*text);
    if (!record || record->session_id != session_id) return std::nullopt;
    if (check_usable(broxery_fd, id, *record) != PerchProblem::none) return std::nullopt;
    return record->mode;
}

std::unique_ptr<char[]> record_buffer() {
    // Left uninitialised: only the pages a read fills are ever touched.
    return std::make_unique_for_overwrite<char[]>(kMaxPerchRecordBytes + 1);
}

}  // namespace

namespace {

// Parses a record, or says which of its defects kept it from being one.
PerchProblem parse_record(std::string_view text, PerchRecord& record, std::string* why) {
    std::array<JsonMember, 3> members{{{"session_id", {}}, {"pid", {}}, {"mode", {}}}};
    if (!read_json_members(text, members, why)) return PerchProblem::not_json;
    auto* session = member_as<std::string>(members[0]);
    if (session == nullptr) return PerchProblem::no_session;
    if (!members[1].value) return PerchProblem::pid_missing;
    const auto* pid = member_as<std::int64_t>(members[1]);
    if (pid == nullptr) return PerchProblem::pid_not_integer;
    record = PerchRecord{std::move(*session), *pid, PerchMode::other};
    const auto* mode = member_as<std::string>(members[2]);
    if (mode != nullptr && *mode == "live") record.mode = PerchMode::live;
    return PerchProblem::none;
}

}  // namespace

std::optional<PerchRecord> parse_perch_record(std::string_view text) {
    PerchRecord record;
    if (parse_record(text, record, nullptr) != PerchProblem::none) return std::nullopt;
    return record;
}

std::string broxery_dir(const std::string& home) {
    return home + "/broxery";
}

bool process_alive(long long pid) {
    // kill(0) and kill(-n) address process groups and would call any record alive.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::optional<Perch> resolve_perch(const std::string& home, std::string_view session_id) {
    if (session_id.empty()) return std::nullopt;
    std::string broxery = broxery_dir(home);
    Directory dir(::opendir(broxery.c_str()));
    if (!dir) return std::nullopt;
    auto buffer = record_buffer();
    for (std::string& id : perch_ids(dir.get())) {
        if (auto mode = matching_record(::dirfd(dir.get()), id, session_id,
                                        {buffer.get(), kMaxPerchRecordBytes + 1})) {
            // Runs once, on the way out of the loop.
            // NOLINTNEXTLINE(performance-inefficient-string-concatenation)
            std::string perch_dir = broxery + "/" + id;
            return Perch{std::move(id), std::move(perch_dir), *mode};
        }
    }
    return std::nullopt;
}

std::string describe(const PerchEntry& entry) {
    switch (entry.problem) {
        case PerchProblem::none:
            return "usable";
        case PerchProblem::no_record:
            return "no info.json";
        case PerchProblem::not_regular:
            return "info.json is not a regular file";
        case PerchProblem::too_large:
            return fmt::format("info.json is larger than {} KiB", kMaxPerchRecordBytes / 1024);
        case PerchProblem::unreadable:
            return fmt::format("info.json cannot be read ({})", std::strerror(entry.error));
        case PerchProblem::not_json:
            return "info.json is " + entry.detail;
        case PerchProblem::no_session:
            return "info.json has no string session_id";
        case PerchProblem::pid_missing:
            return "info.json has no pid";
        case PerchProblem::pid_not_integer:
            return "info.json's pid is not an integer";
        case PerchProblem::not_ready:
            return "no ready file";
        case PerchProblem::not_running:
            return fmt::format("pid {} is not running", entry.record->pid);
    }
    return "unknown";
}

std::vector<PerchEntry> examine_perches(const std::string& home) {
    std::vector<PerchEntry> entries;
    Directory dir(::opendir(broxery_dir(home).c_str()));
    if (!dir) return entries;
    const int dir_fd = ::dirfd(dir.get());
    auto buffer = record_buffer();
    for (std::string& id : perch_ids(dir.get())) {
        PerchEntry entry;
        entry.id = std::move(id);
        std::string path = entry.id + "/info.json";
        RegularFile file = open_regular(dir_fd, path.c_str());
        std::string text;
        switch (file.status) {
            case ReadStatus::absent:
                entry.problem = PerchProblem::no_record;
                break;
            case ReadStatus::not_regular:
                entry.problem = PerchProblem::not_regular;
                break;
            case ReadStatus::failed:
            case ReadStatus::too_large:
                entry.problem = PerchProblem::unreadable;
                entry.error = file.error;
                break;
            case ReadStatus::ok:
                try {
                    if (!read_up_to(file.fd.get(), kMaxPerchRecordBytes, text, path)) {
                        entry.problem = PerchProblem::too_large;
                    }
                } catch (const std::system_error& e) {
                    entry.problem = PerchProblem::unreadable;
                    entry.error = e.code().value();
                }
                break;
        }
        if (file.status == ReadStatus::ok && entry.problem == PerchProblem::none) {
            PerchRecord record;
            entry.problem = parse_record(text, record, &entry.detail);
            if (entry.problem == PerchProblem::none) {
                entry.problem = check_usable(dir_fd, entry.id, record);
                entry.record = std::move(record);
            }
        }
        entries.push_back(std::move(entry));
    }
    // The ids are sorted, so a perch and its "-psyche" sibling are found by a lookup.
    for (PerchEntry& entry : entries) {
        constexpr std::string_view kPsyche = "-psyche";
        if (!entry.id.ends_with(kPsyche)) continue;
        std::string_view owner(entry.id.data(), entry.id.size() - kPsyche.size());
        entry.psyche_sibling = std::ranges::binary_search(entries, owner, {}, &PerchEntry::id);
    }
    return entries;
}

}  // namespace brox
