/*
 * Runs the hook once in a prepared sandbox and judges the result from outside, through exit
 * status, stdout, spool rows and sentinel text. A case lays its fixtures, reads the sentinel if it
 * must stay put, calls run_hook_idle_in, then passes the captured output to a check.
 * check_silent_stop builds on check_quiet_stop, so a case that expects the sentinel to change uses
 * the latter alone.
 */
#include "course.h"

#include <system_error>

#include "brox_invocation.h"
#include "checks.h"
#include "spool_probes.h"
#include "text.h"

namespace version_changelog {

namespace fs = std::filesystem;

brox_test::CapturedOutput run_hook_idle_in(const fs::path& root, std::string_view stdin_bytes,
                                           const std::vector<brox_test::EnvEdit>& extra_edits) {
    brox_test::Invocation invocation = brox_test::hook_idle_command(root, kInstalledVersion);
    // Appended at the end, so the edits hook_idle_command has already placed in the list come
    // first.
    invocation.env_edits.insert(invocation.env_edits.end(), extra_edits.begin(), extra_edits.end());
    return brox_test::run_hook_idle(invocation, stdin_bytes);
}

void check_quiet_stop(const brox_test::CapturedOutput& output, std::string_view no_stdout) {
    // BROX_ASSERT words its failure with the expression's text, this
    // parameter's name included.
    BROX_ASSERT(output.status.success());
    const std::string out = brox_test::decode_utf8_lossy(output.stdout_bytes);
    brox_test::check(brox_test::is_trimmed_empty(out), std::string(no_stdout) + out);
}

void check_silent_stop(const fs::path& root, const brox_test::CapturedOutput& output,
                       const std::string& sentinel_before, const SilentStopMessages& messages) {
    check_quiet_stop(output, messages.no_stdout);
    brox_test::check_eq(brox_test::spool_version_change_count(root, kPerchId), 0, messages.no_row);
    const std::string after = brox_test::take(brox_test::read_sentinel(root));
    brox_test::check_eq(sentinel_before, after, messages.sentinel_kept);
}

std::vector<fs::path> perch_directories(const fs::path& root) {
    std::vector<fs::path> dirs;
    std::error_code ec;
    fs::directory_iterator it(root / "broxery", ec);
    if (ec) return dirs;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        // A separate error code keeps one unreadable entry from ending the scan, which stops only
        // when ec reports a listing error.
        std::error_code type_ec;
        if (fs::is_directory(it->path(), type_ec)) dirs.push_back(it->path());
    }
    return dirs;
}

std::string ascii_lower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        // Only ASCII capitals move, whatever the locale: 'I' (73) becomes 'i' (105), while UTF-8
        // multibyte sequences pass through intact.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

}  // namespace version_changelog
