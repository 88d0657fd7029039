#include "brox/perch.h"

#include <dirent.h>
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <memory>
#include <vector>

#include "brox/json_members.h"
#include "brox/sys.h"

namespace brox {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

std::vector<std::string> directory_entries(const std::string& path) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    // std::string compares as unsigned bytes, which is the order the first match is taken in.
    std::sort(names.begin(), names.end());
    return names;
}

// The record's mode if it serves `session_id` and names a live process.
std::optional<std::string> matching_record(const std::string& dir, std::string_view session_id) {
    if (!path_exists(dir + "/ready")) return std::nullopt;
    FileText file = read_file(dir + "/info.json", kMaxPerchRecordBytes);
    if (file.status != ReadStatus::ok) return std::nullopt;
    std::optional<PerchRecord> record = parse_perch_record(file.text);
    if (!record || record->session_id != session_id || !process_alive(record->pid)) {
        return std::nullopt;
    }
    return std::move(record->mode);
}

}  // namespace

std::optional<PerchRecord> parse_perch_record(std::string_view text) {
    std::array<JsonMember, 3> members{{{"session_id", {}}, {"pid", {}}, {"mode", {}}}};
    if (!read_json_members(text, members)) return std::nullopt;
    auto* session = member_as<std::string>(members[0]);
    const auto* pid = member_as<std::int64_t>(members[1]);
    if (session == nullptr || pid == nullptr) return std::nullopt;
    PerchRecord record{std::move(*session), *pid, {}};
    if (auto* mode = member_as<std::string>(members[2])) record.mode = std::move(*mode);
    return record;
}

std::string broxery_dir(const std::string& home) { return home + "/broxery"; }

bool process_alive(long long pid) {
    // kill(0) and kill(-n) address process groups and would call any record alive.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::optional<Perch> resolve_perch(const std::string& home, std::string_view session_id) {
    if (session_id.empty()) return std::nullopt;
    std::string broxery = broxery_dir(home);
    for (std::string& id : directory_entries(broxery)) {
        std::string dir = broxery + "/" + id;
        if (auto mode = matching_record(dir, session_id)) {
            return Perch{std::move(id), std::move(dir), std::move(*mode)};
        }
    }
    return std::nullopt;
}

}  // namespace brox
