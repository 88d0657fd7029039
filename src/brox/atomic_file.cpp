#include "brox/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "brox/sys.h"

namespace brox {
namespace {

std::string parent_directory(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

PreparedReplacement::PreparedReplacement(std::string path, std::string_view content)
    : path_(std::move(path)) {
    // One writer per process at a time, so the pid makes the name unique. A file of that name
    // can only be left over from a crashed process that had the same pid.
    std::string temp_path = path_ + ".tmp." + std::to_string(::getpid());
    if (::unlink(temp_path.c_str()) != 0 && errno != ENOENT) {
        throw_errno(errno, "unlink", temp_path);
    }
    Fd fd = open_file(temp_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    temp_path_ = std::move(temp_path);  // from here on, ours to remove
    write_all(fd.get(), content, temp_path_);
    check(::fsync(fd.get()), "fsync", temp_path_);
    fd.close(temp_path_);
}

PreparedReplacement::~PreparedReplacement() {
    if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
}

void PreparedReplacement::commit() {
    check(::rename(temp_path_.c_str(), path_.c_str()), "rename", temp_path_);
    temp_path_.clear();

    std::string dir = parent_directory(path_);
    Fd dir_fd = open_file(dir, O_RDONLY | O_DIRECTORY);
    check(::fsync(dir_fd.get()), "fsync", dir);
}

void replace_file_atomically(const std::string& path, std::string_view content) {
    PreparedReplacement(path, content).commit();
}

}  // namespace brox
