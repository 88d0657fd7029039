// One announcing hook-idle run under valgrind's memcheck: no memory error
// and no definite leak, and the run still does its job quietly.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "brox_invocation.h"
#include "fixtures.h"
#include "pending_upgrade.h"
#include "sandbox.h"
#include "spool_probes.h"

namespace brox_test {
namespace {

// Follows the shell's rule that an empty PATH entry means the current directory: "/usr/bin::/bin"
// tries /usr/bin, then ".", then /bin. The regular file check is needed because a directory can
// pass X_OK too.
std::optional<std::filesystem::path> find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::filesystem::path candidate =
            std::filesystem::path(dir.empty() ? "." : dir) / name;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

TEST(valgrind, announcing_run_is_clean_under_memcheck) {
    const std::optional<std::filesystem::path> valgrind = find_on_path("valgrind");
    if (!valgrind) GTEST_SKIP() << "valgrind is not installed; scripts/install-deps installs it";
    const Sandbox sandbox;
    lay_pending_upgrade(sandbox.root());

    // Only the program and its arguments are replaced below; the environment set up for a
    // hook-idle run stays.
    Invocation invocation = hook_idle_command(sandbox.root(), kNewVersion);
    invocation.program = *valgrind;
    // Without an error exit code valgrind passes on the program's own status, so memory errors
    // would still end in 0. With these options an error or a definite leak gives 99.
    invocation.args = {"--error-exitcode=99", "--leak-check=full",
                       "--errors-for-leak-kinds=definite", BROX_FOR_VALGRIND, "hook-idle"};
    const CapturedOutput run = run_hook_idle(invocation, stop_input(kSessionId));

    EXPECT_EQ(run.status.code(), 0) << debug_form(run.status) << "\n" << run.stderr_bytes;
    // Valgrind reports on stderr by default, so stdout must still be empty, while stderr is only
    // shown on failure.
    EXPECT_EQ(run.stdout_bytes, "");
    EXPECT_EQ(spool_version_change_count(sandbox.root(), kPerchId), 1) << run.stderr_bytes;
    EXPECT_EQ(read_sentinel(sandbox.root()), sentinel_text(kNewVersion));
}

}  // namespace
}  // namespace brox_test
