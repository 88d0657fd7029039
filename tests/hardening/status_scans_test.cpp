// version-status gathers its report once for each environment it judges: the perch directories
// are listed once for the shell's environment, and once more only when the host's last Stop had
// other settings. strace counts the listings.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "brox_invocation.h"
#include "fixtures.h"
#include "pending_upgrade.h"
#include "sandbox.h"
#include "strace_tools.h"

namespace brox_test {
namespace {

namespace fs = std::filesystem;

// How often the traced run opened `dir` as a directory.
int listings_of(const fs::path& trace, const fs::path& dir) {
    std::ifstream in(trace);
    const std::string opened = "\"" + dir.string() + "\", O_RDONLY";
    int count = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find(opened) != std::string::npos &&
            line.find("O_DIRECTORY") != std::string::npos) {
            ++count;
        }
    }
    return count;
}

TEST(status_scans, the_perches_are_listed_once_per_environment_judged) {
    const std::optional<fs::path> strace = find_strace();
    if (!strace) GTEST_SKIP() << "strace is not installed (Debian package strace)";
    struct Case {
        const char* name;
        const char* session;  // asked about
        bool host_differs;    // the host's last Stop had another ZERIRA_PLUGIN_ROOT
        int listings;
    };
    const Case cases[] = {
        {"a pending notice", "test-session", false, 1},
        {"a notice waiting for a perch, a defective record beside", "other-session", false, 1},
        {"no session asked about", nullptr, false, 1},
        {"the host's settings judged too", "test-session", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Sandbox sandbox;
        const fs::path home = fs::canonical(sandbox.root()) / "home";
        fs::create_directory(home);
        lay_pending_upgrade(home);
        write_perch(home, "another", "a-session", ::getpid());
        fs::create_directories(perch_dir(home, "broken"));
        write_file(perch_dir(home, "broken") / "info.json", "{");
        if (c.host_differs) {
            // A Stop of another session records itself: it waits for a perch.
            run_hook_idle(hook_idle_command(home, kNewVersion), stop_input("host-session"));
            ASSERT_TRUE(fs::exists(home / "last-stop.json"));
        }
        std::vector<std::string> args;
        if (c.session != nullptr) args = {"--session", c.session};
        Invocation status = version_status_command(home, kNewVersion, args);
        if (c.host_differs) status.remove_env("ZERIRA_PLUGIN_ROOT");
        const fs::path trace = sandbox.root() / "trace";
        const CapturedOutput run =
            run_and_capture(under_strace(*strace, status,
                                         {"-f", "-qq", "-e", "trace=openat", "-o", trace.string()}),
                            "");
        ASSERT_EQ(run.status.code(), 0) << run.stderr_bytes;
        EXPECT_EQ(run.stdout_bytes.find("that is the host's next Stop") != std::string::npos,
                  c.host_differs)
            << run.stdout_bytes;
        EXPECT_EQ(listings_of(trace, home / "broxery"), c.listings);
    }
}

}  // namespace
}  // namespace brox_test
