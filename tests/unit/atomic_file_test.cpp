#include "brox/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "test_files.h"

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
    test::TempDir dir;
    const std::string path = dir / "state.json";
    test::write_text(path, "old");
    test::write_text(path + ".tmp.4242", "torn");
    test::write_text(path + ".tmp.7", "");
    std::filesystem::create_symlink("/etc/passwd", path + ".tmp.99");
    const std::set<std::string> kept = {"state.json.lock",    "state.json.tmp.",
                                        "state.json.tmp.12x", "state.json.tmp.-5",
                                        "state.jsonx.tmp.1",  "other.tmp.3"};
    for (const std::string& name : kept) test::write_text(dir / name, "keep");
    std::filesystem::create_directory(dir / "state.json.tmp.55");  // cannot be unlinked: stays

    PreparedReplacement(path, "new").commit();

    EXPECT_EQ(test::read_text(path), "new");
    std::set<std::string> expected = kept;
    expected.insert({"state.json", "state.json.tmp.55"});
    EXPECT_EQ(names_in(dir.path()), expected);
    EXPECT_TRUE(std::filesystem::exists("/etc/passwd"));
}

}  // namespace
}  // namespace brox
