#include "brox/home/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "fixtures.h"
#include "sandbox.h"

namespace brox {
namespace {

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A writer killed between creating its temporary and renaming it leaves the temporary behind;
// the next replacement removes such leftovers and nothing else.
TEST(atomic_file, replacing_removes_temporaries_left_by_killed_writers) {
    brox_test::Sandbox dir;
    const std::string path = dir / "state.json";
    brox_test::write_file(path, "old");
    brox_test::write_file(path + ".tmp.4242", "torn");
    brox_test::write_file(path + ".tmp.7", "");
    std::filesystem::create_symlink("/etc/passwd", path + ".tmp.99");
    const std::set<std::string> kept = {"state.json.lock",    "state.json.tmp.",
                                        "state.json.tmp.12x", "state.json.tmp.-5",
                                        "state.jsonx.tmp.1",  "other.tmp.3"};
    for (const std::string& name : kept) brox_test::write_file(dir / name, "keep");
    std::filesystem::create_directory(dir / "state.json.tmp.55");  // cannot be unlinked: stays

    PreparedReplacement(path, "new").commit();

    EXPECT_EQ(brox_test::read_file(path), "new");
    std::set<std::string> expected = kept;
    expected.insert({"state.json", "state.json.tmp.55"});
    EXPECT_EQ(names_in(dir.root()), expected);
    EXPECT_TRUE(std::filesystem::exists("/etc/passwd"));
}

// Without serialised writers another temporary may be a running writer's: only those of pids
// that run no process, or cannot be pids at all, are removed.
TEST(atomic_file, unserialised_replacing_keeps_the_temporaries_of_running_writers) {
    brox_test::Sandbox dir;
    const std::string path = dir / "record.json";
    const pid_t gone = ::fork();
    ASSERT_NE(gone, -1);
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string running = std::to_string(::getppid());
    for (const std::string& pid :
         {std::to_string(gone), std::string("0"), std::string("99999999999"), running}) {
        brox_test::write_file(path + ".tmp." + pid, "torn");
    }

    PreparedReplacement(path, "new", Replacement{.synced = false, .serialised = false}).commit();

    EXPECT_EQ(brox_test::read_file(path), "new");
    EXPECT_EQ(names_in(dir.root()),
              (std::set<std::string>{"record.json", "record.json.tmp." + running}));
}

}  // namespace
}  // namespace brox
