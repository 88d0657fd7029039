#pragma once
// A home where brox has an upgrade to announce: the sentinel names 1.10.9,
// the installed version is 1.10.10, the perch "test-brox" belongs to the
// session "test-session" and the plugin root holds the six-entry changelog.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "child_run.h"

namespace brox_test {

inline constexpr std::string_view kOldVersion = "1.10.9";
inline constexpr std::string_view kNewVersion = "1.10.10";
inline constexpr std::string_view kPerchId = "test-brox";
inline constexpr std::string_view kSessionId = "test-session";

void lay_pending_upgrade(const std::filesystem::path& home);

// The sentinel's exact text for `version`.
std::string sentinel_text(std::string_view version);

// The hook input of a Stop in `session_id`.
std::string stop_input(std::string_view session_id);

// Every entry under `root` with its kind, mode and, for files, size and modification time:
// what a command that changes nothing must leave as it found.
std::string tree_snapshot(const std::filesystem::path& root);

// Each run exited 0 with nothing on stdout or stderr, as a Stop that met nothing wrong does.
void expect_quiet_success(const std::vector<CapturedOutput>& runs);

}  // namespace brox_test
