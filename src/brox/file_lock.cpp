/*
 * Opens the lock file, then blocks until the exclusive flock is granted, retrying when a signal
 * interrupts the wait.
 */
#include "brox/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

namespace brox {

FileLock::FileLock(const std::string& path)
    : fd_(open_file(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0600)) {
    int rc;
    do {
        rc = ::flock(fd_.get(), LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    check(rc, "flock", path);
}

}  // namespace brox
