#include "brox/sys/sys.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace brox {

namespace {

std::string operation_and_path(std::string_view operation, std::string_view path) {
    std::string what(operation);
    if (!path.empty()) {
        what += ' ';
        what += path;
    }
    return what;
}

}  // namespace

FileError::FileError(int error, std::string_view operation, std::string_view path)
    : std::system_error(error, std::generic_category(), operation_and_path(operation, path)),
      operation_(operation),
      path_(path) {}

void throw_errno(int error, std::string_view operation, std::string_view path) {
    throw FileError(error, operation, path);
}

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

void Fd::close(std::string_view path) {
    // close(2) must not be retried on EINTR on Linux: the descriptor is gone either way.
    check(::close(release()), "close", path);
}

Fd open_file(const std::string& path, int flags, unsigned mode) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    return Fd(check(fd, "open", path));
}

void write_all(int fd, std::string_view data, std::string_view path) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        check(n, "write", path);
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Reads into out's own bytes, so that a long file is copied once, by the kernel: into the
// capacity reserved for it while there is room (a byte more than the file's size lets the read
// that finds its end need no more), and then a chunk at a time. A byte past `max_bytes` is read
// to learn that the file is longer.
bool read_up_to(int fd, std::size_t max_bytes, std::string& out, std::string_view what) {
    constexpr std::size_t kChunk = 16384;
    std::size_t size = out.size();
    while (size <= max_bytes) {
        out.resize(std::min(max_bytes + 1, out.capacity() > size ? out.capacity() : size + kChunk));
        ssize_t n = ::read(fd, out.data() + size, out.size() - size);
        out.resize(size + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0 && errno == EINTR) continue;
        check(n, "read", what);
        if (n == 0) return true;
        size = out.size();
    }
    return false;
}

std::string byte_size(std::size_t bytes) {
    constexpr std::size_t kKiB = 1024;
    if (bytes >= kKiB * kKiB && bytes % (kKiB * kKiB) == 0) {
        return std::to_string(bytes / (kKiB * kKiB)) + " MiB";
    }
    if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

RegularFile open_regular(int dir_fd, const char* path, int extra_flags) {
    RegularFile file;
    int fd;
    do {
        fd = ::openat(dir_fd, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | extra_flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        file.error = errno;
        file.status = errno == ENOENT || errno == ENOTDIR ? ReadStatus::absent : ReadStatus::failed;
        return file;
    }
    Fd owner(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        file.error = errno;
        file.status = ReadStatus::failed;
        return file;
    }
    if (!S_ISREG(st.st_mode)) {
        file.status = ReadStatus::not_regular;
        return file;
    }
    file.status = ReadStatus::ok;
    file.fd = std::move(owner);
    file.size = static_cast<long long>(st.st_size);
    file.modified = st.st_mtime;
    return file;
}

namespace {

// The rest of `fd`, up to `result.limit` bytes, into `result`: its status, and its errno when
// the read failed; no text unless all of it was read.
void read_into(FileText& result, int fd, std::string_view what) {
    try {
        result.status = read_up_to(fd, result.limit, result.text, what) ? ReadStatus::ok
                                                                        : ReadStatus::too_large;
    } catch (const std::system_error& e) {
        result.status = ReadStatus::failed;
        result.error = e.code().value();
    }
    if (result.status != ReadStatus::ok) result.text.clear();
}

}  // namespace

FileText read_file(const std::string& path, std::size_t max_bytes, int extra_flags) {
    FileText result;
    result.limit = max_bytes;
    RegularFile file = open_regular(AT_FDCWD, path.c_str(), extra_flags);
    result.status = file.status;
    result.error = file.error;
    result.modified = file.modified;
    if (file.status != ReadStatus::ok) return result;
    if (static_cast<unsigned long long>(file.size) > max_bytes) {
        result.status = ReadStatus::too_large;
        return result;
    }
    // One read usually suffices; the size is a hint only, the file may change under us.
    result.text.reserve(static_cast<std::size_t>(file.size) + 1);
    read_into(result, file.fd.get(), path);
    return result;
}

FileText read_stream(int fd, std::size_t max_bytes, std::string_view what) {
    FileText result;
    result.limit = max_bytes;
    read_into(result, fd, what);
    return result;
}

std::string parent_directory(std::string_view path) {
    std::size_t slash = path.find_last_not_of('/');
    slash = slash == std::string_view::npos ? std::string_view::npos : path.rfind('/', slash);
    if (slash == std::string_view::npos) return ".";
    return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

std::string_view base_name(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

int access_error(const std::string& path, int mode) {
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool entry_exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool is_symlink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string own_executable_path() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(length));
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
    return path;
}

std::string resolved_path(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), std::free);
    return real ? std::string(real.get()) : path;
}

void make_directory(const std::string& path, unsigned mode) {
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return;
    int error = errno;
    if (error == EEXIST && is_directory(path)) return;
    throw_errno(error, "mkdir", path);
}

bool process_running(long long pid) {
    // kill(0) and kill(-n) address process groups and would call any record running.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace brox
