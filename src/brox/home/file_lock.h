#pragma once

#include <fcntl.h>

#include <optional>
#include <string>
#include <utility>

#include "brox/sys/sys.h"

namespace brox {

// How a FileLock opens its file: read and write, created 0600 when missing, never through a
// symlink. What version-status checks of a lock file follows from these.
inline constexpr int kLockFileFlags = O_RDWR | O_CREAT | O_NOFOLLOW;
inline constexpr unsigned kLockFileMode = 0600;

// An exclusive flock(2) on `path`, created if missing, held for the object's lifetime. The lock
// file is never removed: removing it would let two processes lock two different files.
class FileLock {
  public:
    // Waits for the lock.
    explicit FileLock(const std::string& path);
    // Takes the lock only if no other process holds it; nothing if one does.
    static std::optional<FileLock> try_acquire(const std::string& path);

  private:
    explicit FileLock(Fd fd) : fd_(std::move(fd)) {}

    Fd fd_;
};

}  // namespace brox
