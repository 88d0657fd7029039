#include "brox/home/perch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <vector>

#include "brox/home/json_members.h"
#include "brox/sys/sys.h"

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

struct RecordText {
    ReadStatus status = ReadStatus::absent;
    int error = 0;  // errno, for `failed`
    std::string_view text;
};

// Reads <id>/info.json into `buffer` (kMaxPerchRecordBytes + 1 bytes) with the fewest
// system calls: a Stop hook may scan thousands of perches, and these calls are its cost.
// One read is enough: a regular file yields everything up to the size asked for, so a shorter
// read is the whole record, and a full one means a file too large to be a record. A read cut
// short for any other reason leaves an incomplete object, which the parser rejects, so the
// record is passed over and never misread.
RecordText read_record(int broxery_fd, const std::string& id, std::span<char> buffer) {
    std::string path = id + "/info.json";
    RegularFile file = open_regular(broxery_fd, path.c_str());
    if (file.status != ReadStatus::ok) return {file.status, file.error, {}};
    ssize_t n;
    do {
        n = ::read(file.fd.get(), buffer.data(), buffer.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) return {ReadStatus::failed, errno, {}};
    if (static_cast<std::size_t>(n) > kMaxPerchRecordBytes) return {ReadStatus::too_large, 0, {}};
    return {ReadStatus::ok, 0, std::string_view(buffer.data(), static_cast<std::size_t>(n))};
}

PerchProblem problem_of(ReadStatus status) {
    switch (status) {
        case ReadStatus::ok:
            return PerchProblem::none;
        case ReadStatus::absent:
            return PerchProblem::no_record;
        case ReadStatus::not_regular:
            return PerchProblem::not_regular;
        case ReadStatus::too_large:
            return PerchProblem::too_large;
        case ReadStatus::failed:
            break;
    }
    return PerchProblem::unreadable;
}

// Parses a record, or says which of its defects kept it from being one; `why`, when given,
// gets the parser's words for a record that is no JSON object.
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

// What keeps a perch with a valid record from being used.
PerchProblem check_usable(int broxery_fd, const std::string& id, const PerchRecord& record) {
    struct stat st;
    std::string ready = id + "/ready";
    if (::fstatat(broxery_fd, ready.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return PerchProblem::not_ready;
    }
    if (!process_running(record.pid)) return PerchProblem::not_running;
    return PerchProblem::none;
}

std::unique_ptr<char[]> record_buffer() {
    // Left uninitialised: only the pages a read fills are ever touched.
    return std::make_unique_for_overwrite<char[]>(kMaxPerchRecordBytes + 1);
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

std::string psyche_dir(const Perch& perch) {
    return perch.dir + std::string(kPsycheSuffix);
}

PerchEntry examine_perch(int broxery_fd, std::string id, std::span<char> buffer,
                         std::optional<std::string_view> session_id) {
    PerchEntry entry;
    entry.id = std::move(id);
    RecordText read = read_record(broxery_fd, entry.id, buffer);
    entry.problem = problem_of(read.status);
    entry.error = read.error;
    if (entry.problem != PerchProblem::none) return entry;
    // Without a backslash a JSON string is its raw bytes, so a record that does not hold the
    // session's bytes cannot name it and needs no parsing. The session is compared before the
    // `ready` test and the liveness check, so that those cost a call only for the session's own
    // perches.
    if (session_id && read.text.find('\\') == std::string_view::npos &&
        read.text.find(*session_id) == std::string_view::npos) {
        entry.problem = PerchProblem::other_session;
        return entry;
    }
    PerchRecord record;
    entry.problem = parse_record(read.text, record, session_id ? nullptr : &entry.detail);
    if (entry.problem != PerchProblem::none) return entry;
    if (session_id && record.session_id != *session_id) {
        entry.problem = PerchProblem::other_session;
    } else {
        entry.problem = check_usable(broxery_fd, entry.id, record);
    }
    // A report says whether the record's process runs, whatever else keeps the perch from use.
    entry.running =
        entry.problem == PerchProblem::none ||
        (!session_id && entry.problem != PerchProblem::not_running && process_running(record.pid));
    entry.record = std::move(record);
    return entry;
}

std::optional<Perch> resolve_perch(const std::string& home, std::string_view session_id) {
    if (session_id.empty()) return std::nullopt;
    std::string broxery = broxery_dir(home);
    Directory dir(::opendir(broxery.c_str()));
    if (!dir) return std::nullopt;
    auto buffer = record_buffer();
    for (std::string& id : perch_ids(dir.get())) {
        PerchEntry entry = examine_perch(::dirfd(dir.get()), std::move(id),
                                         {buffer.get(), kMaxPerchRecordBytes + 1}, session_id);
        if (entry.problem != PerchProblem::none) continue;
        // Runs once, on the way out of the loop.
        // NOLINTNEXTLINE(performance-inefficient-string-concatenation)
        std::string perch_dir = broxery + "/" + entry.id;
        return Perch{std::move(entry.id), std::move(perch_dir), entry.record->mode};
    }
    return std::nullopt;
}

bool is_defect(PerchProblem problem) {
    switch (problem) {
        case PerchProblem::not_regular:
        case PerchProblem::too_large:
        case PerchProblem::unreadable:
        case PerchProblem::not_json:
        case PerchProblem::no_session:
        case PerchProblem::pid_missing:
        case PerchProblem::pid_not_integer:
            return true;
        case PerchProblem::none:
        case PerchProblem::other_session:
        case PerchProblem::no_record:
        case PerchProblem::not_ready:
        case PerchProblem::not_running:
            break;
    }
    return false;
}

PerchScan examine_perches(const std::string& home) {
    PerchScan scan;
    Directory dir(::opendir(broxery_dir(home).c_str()));
    if (!dir) {
        scan.error = errno;
        return scan;
    }
    auto buffer = record_buffer();
    for (std::string& id : perch_ids(dir.get())) {
        scan.entries.push_back(examine_perch(::dirfd(dir.get()), std::move(id),
                                             {buffer.get(), kMaxPerchRecordBytes + 1}));
    }
    return scan;
}

void mark_psyche_siblings(std::vector<PerchEntry>& perches, const std::optional<Perch>& chosen) {
    // The ids are sorted, so a perch and its echo commune's sibling are found by a lookup.
    for (PerchEntry& entry : perches) {
        entry.psyche_sibling = false;
        if (!entry.id.ends_with(kPsycheSuffix) || (chosen && chosen->id == entry.id)) continue;
        std::string_view owner(entry.id.data(), entry.id.size() - kPsycheSuffix.size());
        entry.psyche_sibling = std::ranges::binary_search(perches, owner, {}, &PerchEntry::id);
    }
}

}  // namespace brox
