#pragma once
// Shared by the helper tests. GoogleTest runs them on one thread, so they
// change the process environment directly, with ScopedEnvVar.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "checks.h"
#include "scoped_env_var.h"

namespace brox_test {

inline const std::filesystem::path kFakeChild = FAKE_CHILD_PATH;

// The message of the CheckFailure that `action` throws, or nothing.
template <class Action>
std::optional<std::string> failure_of(Action&& action) {
    try {
        std::forward<Action>(action)();
    } catch (const CheckFailure& failure) {
        return std::string(failure.what());
    }
    return std::nullopt;
}

}  // namespace brox_test
