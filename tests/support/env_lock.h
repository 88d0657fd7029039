#pragma once
#include <mutex>

namespace brox_test {

// The one lock that keeps scenes from overlapping: a scene changes the
// process environment its child inherits, so it holds this lock from
// before its sandbox exists until after the environment is restored.
std::mutex& env_lock();

}  // namespace brox_test
