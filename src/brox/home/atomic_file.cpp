#include "brox/home/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "brox/sys/sys.h"

namespace brox {
namespace {

constexpr std::string_view kTemporaryInfix = ".tmp.";

// The pid in the name of a temporary of `base`, or nothing for a name that is none.
std::optional<long long> temporary_of(std::string_view name, std::string_view base) {
    if (!name.starts_with(base)) return std::nullopt;
    name.remove_prefix(base.size());
    if (!name.starts_with(kTemporaryInfix)) return std::nullopt;
    name.remove_prefix(kTemporaryInfix.size());
    if (name.empty() || name.size() > 18 ||
        name.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    return std::stoll(std::string(name));
}

// Whether the temporary of the process `pid` is stale: with serialised writers every other one
// is; otherwise only one whose process no longer runs.
bool is_stale(long long pid, bool serialised) {
    return serialised || !process_running(pid);
}

// Best effort: a leftover that cannot be listed or removed costs a few bytes and nothing else.
void remove_stale_temporaries(int dir_fd, std::string_view base, bool serialised) {
    Fd listing(::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0));  // fdopendir takes this one over
    if (!listing.valid()) return;
    Directory dir(::fdopendir(listing.get()));
    if (!dir) return;
    listing.release();
    while (const dirent* entry = ::readdir(dir.get())) {
        std::optional<long long> pid = temporary_of(entry->d_name, base);
        if (pid && is_stale(*pid, serialised)) ::unlinkat(dir_fd, entry->d_name, 0);
    }
}

}  // namespace

PreparedReplacement::PreparedReplacement(std::string path, std::string_view content,
                                         Replacement how)
    : path_(std::move(path)), how_(how) {
    // One writer per process at a time, so the pid makes the name unique. A file of that name
    // can only be left over from a crashed process that had the same pid.
    std::string temp_path = path_ + std::string(kTemporaryInfix) + std::to_string(::getpid());
    if (::unlink(temp_path.c_str()) != 0 && errno != ENOENT) {
        throw_errno(errno, "unlink", temp_path);
    }
    Fd fd = open_file(temp_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    // A constructor that throws runs no destructor, so a failed write removes the file here.
    try {
        write_all(fd.get(), content, temp_path);
        if (how_.synced) check(::fsync(fd.get()), "fsync", temp_path);
        fd.close(temp_path);
    } catch (...) {
        ::unlink(temp_path.c_str());
        throw;
    }
    temp_path_ = std::move(temp_path);
}

PreparedReplacement::~PreparedReplacement() {
    if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
}

void PreparedReplacement::commit() {
    check(::rename(temp_path_.c_str(), path_.c_str()), "rename", temp_path_);
    temp_path_.clear();

    std::string dir = parent_directory(path_);
    Fd dir_fd = open_file(dir, O_RDONLY | O_DIRECTORY);
    if (how_.synced) check(::fsync(dir_fd.get()), "fsync", dir);
    remove_stale_temporaries(dir_fd.get(), base_name(path_), how_.serialised);
}

}  // namespace brox
