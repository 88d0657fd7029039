#pragma once
// Shared by the helper tests. GoogleTest runs them on one thread, so they
// change the process environment directly.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "checks.h"
#include "sys_check.h"

namespace brox_test {

inline const std::filesystem::path kFakeChild = FAKE_CHILD_PATH;

// Sets or removes one variable and puts its exact old bytes back.
class ScopedEnvVar {
  public:
    ScopedEnvVar(std::string name, const std::optional<std::string>& value)
        : name_(std::move(name)) {
        if (const char* old = ::getenv(name_.c_str())) old_ = old;
        apply(value);
    }
    ~ScopedEnvVar() { apply(old_); }  // a failure here ends the test run
    ScopedEnvVar(const ScopedEnvVar&) = delete;
    ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;

  private:
    void apply(const std::optional<std::string>& value) {
        if (value) {
            sys_check(::setenv(name_.c_str(), value->c_str(), 1), "setenv " + name_);
        } else {
            sys_check(::unsetenv(name_.c_str()), "unsetenv " + name_);
        }
    }

    std::string name_;
    std::optional<std::string> old_;
};

inline std::optional<std::string> env_value(const char* name) {
    const char* value = ::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
