#pragma once
// One variable of the process environment changed for a scope. Only for tests that run on one
// thread and start no child meanwhile: the suite's scenes change the environment under
// env_lock() with EnvGuard instead.

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>

#include "sys_check.h"

namespace brox_test {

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

// The variable's value, or nothing when it is unset.
inline std::optional<std::string> env_value(const char* name) {
    const char* value = ::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace brox_test
