#pragma once
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "env_guard.h"
#include "env_lock.h"
#include "sandbox.h"

namespace brox_test {

// One scene's lock hold, sandbox and environment guard. Members are
// declared in acquisition order, so they end in reverse: environment
// restored, sandbox deleted, lock released.
struct Scene {
    explicit Scene(std::optional<std::string> version)
        : lock(env_lock()), sandbox(), guard(sandbox.root(), sandbox.root(), std::move(version)) {}

    const std::filesystem::path& root() const { return sandbox.root(); }

    std::unique_lock<std::mutex> lock;
    Sandbox sandbox;
    EnvGuard guard;
};

}  // namespace brox_test
