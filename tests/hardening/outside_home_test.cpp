// No Stop writes outside a usable home. Where no home can be found (HOME and ZUB_HOME unset,
// or ZUB_HOME relative or beginning with "~") and the installed version is unknown as well, a
// Stop, run as root in a scratch root directory of its own, leaves that directory as it was:
// nothing appears at "/". Nor does a guarded Stop's mark, which is kept only in a home that is
// there.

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

const fs::path kChroot = "/usr/sbin/chroot";

// Why a Stop cannot run in a scratch root here, or nothing where it can.
std::optional<std::string> no_scratch_root(const fs::path& brox) {
    if (::geteuid() != 0) return "a scratch root needs root (chroot)";
    if (!fs::exists(kChroot)) return "no " + kChroot.string();
    if (!is_static(brox)) return brox.string() + " is linked dynamically";
    return std::nullopt;
}

// `brox hook-idle` run in `root` as the file system's root.
Invocation stop_in_scratch_root(const fs::path& root) {
    Invocation stop = hook_idle_command(root, kNewVersion);
    stop.program = kChroot;
    stop.args = {root.string(), "/brox", "hook-idle"};
    return stop;
}

TEST(outside_home, no_stop_writes_at_the_root_without_a_usable_home) {
    const fs::path brox = locate_brox();
    if (const auto why = no_scratch_root(brox)) GTEST_SKIP() << *why;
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

        Invocation stop = stop_in_scratch_root(root);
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

// A guard stops a Stop before it looks at anything, and marks that it did in
// last-guarded-stop.json, but only in a home that is there: without one (neither ZUB_HOME nor
// HOME), nothing is marked, and nothing said.
TEST(outside_home, no_guarded_stop_marks_at_the_root_without_a_home) {
    const fs::path brox = locate_brox();
    if (const auto why = no_scratch_root(brox)) GTEST_SKIP() << *why;
    struct Case {
        const char* name;
        std::optional<std::string> echo_commune;
        std::string input;
    };
    const Case cases[] = {
        {"BROX_ECHO_COMMUNE set", "1", stop_input(kSessionId)},
        {"stop_hook_active true", std::nullopt,
         R"({"session_id":"test-session","stop_hook_active":true})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Sandbox sandbox;
        const fs::path root = sandbox.root();
        fs::copy_file(brox, root / "brox");
        const std::vector<std::string> before = entries_of(root);

        Invocation stop = stop_in_scratch_root(root);
        stop.remove_env("ZUB_HOME");
        stop.remove_env("HOME");
        if (c.echo_commune) {
            stop.set_env("BROX_ECHO_COMMUNE", *c.echo_commune);
        } else {
            stop.remove_env("BROX_ECHO_COMMUNE");
        }
        const CapturedOutput run = run_and_capture(stop, c.input);
        EXPECT_EQ(run.status.code(), 0) << run.stderr_bytes;
        EXPECT_EQ(run.stdout_bytes, "");
        EXPECT_EQ(run.stderr_bytes, "");
        EXPECT_EQ(entries_of(root), before);
    }
}

}  // namespace
}  // namespace brox_test
