#pragma once
// How the suite finds and runs brox.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "child_run.h"

namespace brox_test {

// BROX_BIN when set, else the brox built beside the suite. Throws
// std::runtime_error when no executable file is there.
std::filesystem::path locate_brox();

// One line naming the brox a run tests: its path and what `brox --version`
// prints, or why there is none.
std::string describe_brox_under_test();

// The version the brox under test was built with, as `brox --version` names it ("1.11.0").
// Throws std::runtime_error when it prints none.
std::string brox_version();

// Fail with "brox binary must be built: <error>" when brox is not found.
Invocation hook_idle_command(const std::filesystem::path& root, std::string_view version);
Invocation version_remind_command(const std::filesystem::path& root,
                                  std::vector<std::string> extra_args);
// `brox version-status` with `extra_args`, in the environment of hook_idle_command, so that
// the report sees what that Stop would.
Invocation version_status_command(const std::filesystem::path& root, std::string_view version,
                                  std::vector<std::string> extra_args);

// Fail with "brox hook-idle subprocess: <error>" (or version-remind) when
// the child cannot be started or waited for.
CapturedOutput run_hook_idle(const Invocation& invocation, std::string_view stdin_bytes);
CapturedOutput run_version_remind(const Invocation& invocation);

}  // namespace brox_test
