#pragma once

#include <string>

#include "brox/sys.h"

namespace brox {

// An exclusive flock(2) on `path`, created if missing, held for the object's lifetime. The lock
// file is never removed: removing it would let two processes lock two different files.
class FileLock {
public:
    explicit FileLock(const std::string& path);

private:
    Fd fd_;
};

}  // namespace brox
