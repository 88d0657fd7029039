#pragma once
#include <mutex>

namespace brox_test {

// The one lock that keeps changes of the process environment from
// overlapping. Only code that changes the environment takes it: a scene
// holds it from before its sandbox exists until after the environment is
// restored. A test that only runs children takes no lock: it gives them
// their variables through Invocation's edits, which leave the process
// environment as it is.
std::mutex& env_lock();

}  // namespace brox_test
