/*
 * Takes an exclusive flock on a file, waiting for it or giving up at once, and keeps it through
 * the descriptor the FileLock owns.
 */
#include "brox/home/file_lock.h"

#include <sys/file.h>

namespace brox {

namespace {

Fd open_lock_file(const std::string& path) {
    return open_file(path, kLockFileFlags, kLockFileMode);
}

// A signal can interrupt a waiting flock with EINTR, which is no failure, so the call is repeated.
int flock_retrying(const Fd& fd, int operation) {
    int rc;
    do {
        rc = ::flock(fd.get(), operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace

FileLock::FileLock(const std::string& path) : fd_(open_lock_file(path)) {
    check(flock_retrying(fd_, LOCK_EX), "flock", path);
}

std::optional<FileLock> FileLock::try_acquire(const std::string& path) {
    Fd fd = open_lock_file(path);
    if (flock_retrying(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return std::nullopt;
        throw_errno(errno, "flock", path);
    }
    return FileLock(std::move(fd));
}

}  // namespace brox
