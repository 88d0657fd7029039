/*
 * Returns the same function-local static mutex to every caller.
 */
#include "env_lock.h"

namespace brox_test {

std::mutex& env_lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace brox_test
