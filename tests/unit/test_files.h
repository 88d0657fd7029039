#pragma once

// File helpers for brox's unit tests: a private temporary directory and whole-file I/O, over
// string paths; all but read_text are the shared helpers of fixtures.h and sandbox.h.

#include <optional>
#include <string>
#include <string_view>

#include "fixtures.h"
#include "sandbox.h"

namespace brox::test {

// A fresh directory under $TMPDIR (or /tmp), removed with its contents at scope end: the
// suite's Sandbox, named by strings.
class TempDir {
  public:
    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  private:
    brox_test::Sandbox sandbox_;
    std::string path_ = sandbox_.root().string();
};

inline void write_text(const std::string& path, std::string_view text) {
    brox_test::write_file(path, text);
}
std::optional<std::string> read_text(const std::string& path);
// Whether any entry is at `path`, a dangling link included.
inline bool exists(const std::string& path) {
    return brox_test::entry_exists(path);
}

// The perch writer of every test: write_perch(home, id, session, pid, mode).
using brox_test::write_perch;

// The six-release changelog, 1.10.10 (2026-05-16) down to 1.10.5 (2026-05-11).
using brox_test::kSixEntryChangelog;

// A pid no process can have: above the kernel's largest pid_max.
inline constexpr long long kDeadPid = 2147483647;

}  // namespace brox::test
