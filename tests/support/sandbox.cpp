/*
 * Creates a uniquely named temporary directory and removes its whole tree on destruction, unless
 * an exception raised since construction is unwinding and the environment asks to keep it.
 */
#include "sandbox.h"

#include <stdlib.h>

#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <system_error>

#include "sys_check.h"

namespace brox_test {

namespace {

std::filesystem::path temp_dir() {
    const char* tmpdir = std::getenv("TMPDIR");
    return (tmpdir != nullptr && *tmpdir != '\0') ? tmpdir : "/tmp";
}

bool keep_failed_sandboxes() {
    const char* keep = std::getenv("VERSION_CHANGELOG_KEEP_SANDBOX");
    return keep != nullptr && std::strcmp(keep, "1") == 0;
}

}  // namespace

Sandbox::Sandbox() : Sandbox(std::filesystem::path()) {}

// The number of exceptions in flight is the baseline for the destructor: a Sandbox made while one
// is already unwinding must not take it for its own scene's failure.
Sandbox::Sandbox(const std::filesystem::path& parent)
    : uncaught_at_start_(std::uncaught_exceptions()) {
    std::string name =
        ((parent.empty() ? temp_dir() : parent) / "version_changelog-XXXXXX").string();
    // mkdtemp replaces the trailing X's in place, so it needs this writable buffer.
    root_ = sys_check(::mkdtemp(name.data()), "mkdtemp " + name);
}

Sandbox::~Sandbox() {
    // Unwinding here means the scene failed; its files are what one needs
    // to see why.
    if (std::uncaught_exceptions() > uncaught_at_start_ && keep_failed_sandboxes()) {
        std::cerr << "kept sandbox: " << root_.string() << '\n';
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

}  // namespace brox_test
