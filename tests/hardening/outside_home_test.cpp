// No Stop writes outside a usable home. Where no home can be found (HOME and ZUB_HOME unset,
// or ZUB_HOME relative or beginning with "~") and the installed version is unknown as well, a
// Stop, run as root in a scratch root directory of its own, leaves that directory as it was:
// nothing appears at "/".

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "brox_invocation.h"
#include "fixtures.h"
#include "pending_upgrade.h"
#include "sandbox.h"

namespace brox_test {
namespace {

namespace fs = std::filesystem;

// A brox that loads no shared library runs alone in a scratch root; a dynamically linked one
// (the sanitizer builds) would need the libraries beside it.
bool is_static(const fs::path& program) {
    std::ifstream in(program, std::ios::binary);
    std::string head(8192, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    return head.find("/ld-linux") == std::string::npos;
}

std::vector<std::string> entries_of(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
        names.push_back(fs::relative(entry.path(), dir).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(outside_home, no_stop_writes_at_the_root_without_a_usable_home) {
    if (::geteuid() != 0) GTEST_SKIP() << "a scratch root needs root (chroot)";
    const fs::path chroot = "/usr/sbin/chroot";
    if (!fs::exists(chroot)) GTEST_SKIP() << "no " << chroot;
    const fs::path brox = locate_brox();
    if (!is_static(brox)) GTEST_SKIP() << brox << " is linked dynamically";
    struct Case {
        const char* name;
        std::optional<std::string> zub_home;  // nothing: unset
        std::optional<std::string> home;
    };
    const Case cases[] = {
        {"neither ZUB_HOME nor HOME", std::nullopt, std::nullopt},
        {"both empty", "", ""},
        {"a relative ZUB_HOME", "zub", std::nullopt},
        {"a ZUB_HOME that begins with ~", "~/.zub", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Sandbox sandbox;
        const fs::path root = sandbox.root();
        fs::copy_file(brox, root / "brox");
        const std::vector<std::string> before = entries_of(root);

        Invocation stop = hook_idle_command(root, kNewVersion);
        stop.program = chroot;
        stop.args = {root.string(), "/brox", "hook-idle"};
        stop.set_env("ZUB_OVERRIDE_PKG_VERSION", "v1.10.10");
        for (const auto& [name, value] : {std::pair{"ZUB_HOME", c.zub_home}, {"HOME", c.home}}) {
            if (value) {
                stop.set_env(name, *value);
            } else {
                stop.remove_env(name);
            }
        }
        const CapturedOutput run = run_and_capture(stop, stop_input(kSessionId));
        EXPECT_EQ(run.status.code(), 0) << run.stderr_bytes;
        EXPECT_EQ(run.stdout_bytes, "");
        EXPECT_NE(run.stderr_bytes.find("ZUB_OVERRIDE_PKG_VERSION=\"v1.10.10\""), std::string::npos)
            << run.stderr_bytes;
        EXPECT_EQ(entries_of(root), before) << run.stderr_bytes;
    }
}

}  // namespace
}  // namespace brox_test
