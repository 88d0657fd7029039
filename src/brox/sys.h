#pragma once

// The one idiom for libc calls: a failed call becomes a std::system_error that names the
// operation and, where there is one, the path. The message is only built on failure.

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

namespace brox {

[[noreturn]] void throw_errno(int error, std::string_view operation, std::string_view path = {});

// Returns `result` unless it is -1, in which case errno is turned into a std::system_error.
template <typename T>
T check(T result, std::string_view operation, std::string_view path = {}) {
    if (result == T(-1)) throw_errno(errno, operation, path);
    return result;
}

// Owns one file descriptor and closes it on destruction.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now and reports a failed close, which for a written file can mean lost data.
    void close(std::string_view path);

private:
    int fd_ = -1;
};

// open(2) with O_CLOEXEC, checked.
Fd open_file(const std::string& path, int flags, unsigned mode = 0);

// Writes all of `data`, retrying short writes and EINTR.
void write_all(int fd, std::string_view data, std::string_view path);

// Appends to `out` until end of file or until more than `max_bytes` bytes in all have arrived,
// whichever comes first; retries EINTR. Returns false if there were more than `max_bytes`.
bool read_up_to(int fd, std::size_t max_bytes, std::string& out, std::string_view what);

enum class ReadStatus {
    ok,         // `text` holds the whole file
    absent,     // no such file
    too_large,  // longer than the limit; `text` is not usable
    failed,     // any other error (permissions, a directory, an I/O error)
};

struct FileText {
    ReadStatus status = ReadStatus::absent;
    std::string text;
};

// Reads a whole regular file of at most `max_bytes` bytes. Never throws for I/O errors; the
// caller decides what an unreadable file means.
FileText read_file(const std::string& path, std::size_t max_bytes);

// True if any file system entry, a dangling symlink included, exists at `path`.
bool path_exists(const std::string& path);
bool is_directory(const std::string& path);

// mkdir(2) of one directory; an existing directory is fine.
void make_directory(const std::string& path, unsigned mode);

}  // namespace brox
