#pragma once

// The one idiom for libc calls: a failed call becomes a std::system_error that names the
// operation and, where there is one, the path (a FileError). The message is only built on
// failure.

#include <dirent.h>

#include <cerrno>
#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace brox {

// A failed system call: what() reads "<operation> <path>: <strerror>", and the parts stay
// apart so that a message can say which file is concerned and what fixes it.
class FileError : public std::system_error {
  public:
    FileError(int error, std::string_view operation, std::string_view path);

    const std::string& operation() const { return operation_; }
    const std::string& path() const { return path_; }

  private:
    std::string operation_;
    std::string path_;
};

[[noreturn]] void throw_errno(int error, std::string_view operation, std::string_view path = {});

// Returns `result` unless it is -1, in which case errno is turned into a FileError.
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

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using Directory = std::unique_ptr<DIR, DirCloser>;

// open(2) with O_CLOEXEC, retried on EINTR, checked. Every file brox creates goes through here,
// with O_NOFOLLOW so that a symlink planted in its place is refused rather than written through.
Fd open_file(const std::string& path, int flags, unsigned mode = 0);

// Writes all of `data`, retrying short writes and EINTR.
void write_all(int fd, std::string_view data, std::string_view path);

// Appends to `out` until end of file or until more than `max_bytes` bytes in all have arrived,
// whichever comes first; retries EINTR. Returns false if there were more than `max_bytes`.
bool read_up_to(int fd, std::size_t max_bytes, std::string& out, std::string_view what);

enum class ReadStatus {
    ok,           // the file is open (open_regular) or `text` holds all of it (read_file)
    absent,       // no such file
    not_regular,  // a directory, FIFO, device or socket
    too_large,    // longer than the limit; `text` is not usable
    failed,       // any other error; `error` holds errno (permissions, an I/O error)
};

// "64 KiB", "16 MiB", "100 bytes": a size limit as messages name it.
std::string byte_size(std::size_t bytes);

struct RegularFile {
    ReadStatus status = ReadStatus::absent;
    int error = 0;  // errno, for `failed`
    Fd fd;          // open for reading when `status` is ok
    long long size = 0;
    std::time_t modified = 0;  // when its content was last changed, or its time marked
};

// How brox opens the files of its home and of the plugin root that it reads (the sentinel, the
// perch records, a spool's header, the changelog): relative to `dir_fd` (AT_FDCWD for a plain
// path), retried on EINTR, and non-blocking, so that a FIFO put in the file's place cannot
// stall the hook; anything but a regular file is refused before a byte is read from it. Never
// throws. (The hook input that `version-status --input` names is the user's own and may be a
// pipe, so it is opened with open_file.)
RegularFile open_regular(int dir_fd, const char* path, int extra_flags = 0);

struct FileText {
    ReadStatus status = ReadStatus::absent;
    int error = 0;          // errno, for `failed`
    std::size_t limit = 0;  // the most bytes the read took
    std::string text;
    std::time_t modified = 0;
};

// Reads a whole regular file of at most `max_bytes` bytes. Never throws for I/O errors; the
// caller decides what an unreadable file means. With `extra_flags` O_NOFOLLOW, a symlink at
// `path` fails with ELOOP.
FileText read_file(const std::string& path, std::size_t max_bytes, int extra_flags = 0);

// Reads what `fd` holds up to `max_bytes` into a FileText: ok, too_large, or failed with its
// errno (and no text). `what` names it in an error. Never throws for I/O errors.
FileText read_stream(int fd, std::size_t max_bytes, std::string_view what);

// The directory `path` lies in ("." for a bare name, "/" at the root; trailing slashes are
// no part of the name), and the name it has there.
std::string parent_directory(std::string_view path);
std::string_view base_name(std::string_view path);

// faccessat(2) as this process's effective user, which is the one brox writes as: 0 when
// `path` allows `mode` (R_OK, W_OK, X_OK), else errno; a read-only mount answers EROFS to
// W_OK.
int access_error(const std::string& path, int mode);

bool is_directory(const std::string& path);
// lstat(2): anything is at `path`, a dangling symlink too.
bool entry_exists(const std::string& path);
// lstat(2): the path itself is a symlink.
bool is_symlink(const std::string& path);

// The path this program was started from (/proc/self/exe), without the " (deleted)" the kernel
// adds once an upgrade replaced the file: the new one is at that path. Empty when unknown.
std::string own_executable_path();

// realpath(3) of `path`; `path` itself when it cannot be resolved (it does not exist yet).
std::string resolved_path(const std::string& path);

// kill(pid, 0): a process with this pid exists, even if it belongs to another user.
bool process_running(long long pid);

// mkdir(2) of one directory; an existing directory is fine.
void make_directory(const std::string& path, unsigned mode);

}  // namespace brox
