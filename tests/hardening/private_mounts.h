#pragma once
// Tests that need a file system the machine does not have at hand (a
// read-only home, a full one) run their body in a forked child with a mount
// namespace of its own: whatever it mounts vanishes when the child ends, and
// no privilege beyond that namespace is needed. As root the namespace is
// entered directly; otherwise through a user namespace, where the test is
// root of its own files only.

#include <filesystem>
#include <functional>
#include <string>

namespace brox_test {

enum class IsolatedOutcome {
    passed,
    failed,       // `message` says why
    unsupported,  // the system allows no private mounts; `message` says why
};

struct IsolatedRun {
    IsolatedOutcome outcome = IsolatedOutcome::passed;
    std::string message;
};

// Runs `body` in a child with private mounts. The body fails by throwing (a
// CheckFailure, or anything else derived from std::exception); it must not
// use GoogleTest assertions, which would be lost with the child.
IsolatedRun run_with_private_mounts(const std::function<void()>& body);

// mount(2) helpers for such a body. A refusal by the system (EPERM, EACCES)
// turns the whole run into `unsupported`; other errors fail it.
void mount_tmpfs(const std::filesystem::path& target, const std::string& options);
void bind_mount(const std::filesystem::path& path, bool read_only);
void unmount(const std::filesystem::path& target);

}  // namespace brox_test
