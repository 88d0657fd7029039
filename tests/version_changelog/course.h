#pragma once
// The course most hook-idle cases share: the values they hand to brox, the
// fixtures of a pending upgrade, one run of `brox hook-idle` in the
// scene's sandbox, the checks of a Stop that says nothing, and the
// perch-directory scan.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "child_run.h"
#include "fixtures.h"

namespace version_changelog {

inline constexpr std::string_view kInstalledVersion = brox_test::kNewVersion;
inline constexpr std::string_view kSessionInput = R"({"session_id":"test-session"})";

// Shared with the other tests (fixtures.h): the fixtures of a pending
// upgrade, at the perch kPerchId, and whether an entry exists.
using brox_test::entry_exists;
using brox_test::kPerchId;
using brox_test::lay_pending_upgrade;
using brox_test::lay_perch_and_changelog;

// One `brox hook-idle` run for the sandbox at `root` as the installed
// version, `extra_edits` applied after the standard environment edits.
brox_test::CapturedOutput run_hook_idle_in(const std::filesystem::path& root,
                                           std::string_view stdin_bytes,
                                           const std::vector<brox_test::EnvEdit>& extra_edits = {});

// A Stop that printed nothing: it exited 0, failing with "assertion failed:
// output.status.success()", and its stdout is empty but for white space,
// failing with `no_stdout` followed by that stdout.
void check_quiet_stop(const brox_test::CapturedOutput& output, std::string_view no_stdout);

// The fixed messages of check_silent_stop.
struct SilentStopMessages {
    std::string_view no_stdout;      // followed by the stdout
    std::string_view no_row;         // then the count and 0
    std::string_view sentinel_kept;  // then the sentinel before and after
};

// A Stop that said nothing about versions: check_quiet_stop, then no
// version-change row in the spool of kPerchId, and the sentinel still
// `sentinel_before`.
void check_silent_stop(const std::filesystem::path& root, const brox_test::CapturedOutput& output,
                       const std::string& sentinel_before, const SilentStopMessages& messages);

// The directories under <root>/broxery, links followed, in listing order.
// Nothing when broxery cannot be listed; unreadable entries are skipped.
std::vector<std::filesystem::path> perch_directories(const std::filesystem::path& root);

// `text` with the letters A to Z lowered and every other byte kept.
std::string ascii_lower(std::string_view text);

}  // namespace version_changelog
