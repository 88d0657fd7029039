#include "brox/perch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "brox/sys.h"
#include "test_files.h"

namespace brox {
namespace {

class perch : public ::testing::Test {
  protected:
    test::TempDir home;
    long long self = ::getpid();
};

TEST_F(perch, resolves_the_perch_of_the_session) {
    test::write_perch(home.path(), "other", "other-session", self);
    test::write_perch(home.path(), "test-brox", "test-session", self, "live");
    auto found = resolve_perch(home.path(), "test-session");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, "test-brox");
    EXPECT_EQ(found->dir, home / "broxery/test-brox");
    EXPECT_EQ(found->mode, PerchMode::live);
    EXPECT_FALSE(resolve_perch(home.path(), "unknown-session"));
    EXPECT_FALSE(resolve_perch(home.path(), ""));
}

TEST_F(perch, first_match_in_byte_order_of_the_id_wins) {
    // Upper case sorts before lower case, "b" before "b-2", and bytes >= 0x80 last.
    for (const char* id : {"\xc3\xa9t\xc3\xa9", "b-2", "b", "a", "B"}) {
        test::write_perch(home.path(), id, "s", self);
    }
    EXPECT_EQ(resolve_perch(home.path(), "s")->id, "B");
    std::filesystem::remove_all(home / "broxery/B");
    std::filesystem::remove_all(home / "broxery/a");
    EXPECT_EQ(resolve_perch(home.path(), "s")->id, "b");
}

TEST_F(perch, skips_records_that_do_not_qualify) {
    // Each of these sorts before the good one and would win if it were not skipped.
    test::write_perch(home.path(), "a-dead", "s", test::kDeadPid);
    test::write_perch(home.path(), "a-pid-zero", "s", 0);  // kill(0, 0) always succeeds
    test::write_perch(home.path(), "a-pid-negative", "s", -1);
    test::write_perch(home.path(), "a-pid-huge", "s", 1LL << 40);
    test::write_perch(home.path(), "a-not-ready", "s", self);
    std::filesystem::remove(home / "broxery/a-not-ready/ready");
    test::write_perch(home.path(), "a-malformed", "s", self);
    test::write_text(home / "broxery/a-malformed/info.json", R"({"session_id":"s","pid":)");
    test::write_perch(home.path(), "a-pid-string", "s", self);
    test::write_text(home / "broxery/a-pid-string/info.json",
                     R"({"session_id":"s","pid":")" + std::to_string(self) + "\"}");
    test::write_perch(home.path(), "a-unreadable", "s", self);
    std::filesystem::remove(home / "broxery/a-unreadable/info.json");
    std::filesystem::create_directory(home / "broxery/a-unreadable/info.json");
    test::write_text(home / "broxery/a-plain-file", "not a perch");
    // A FIFO must neither stall the scan nor count; an oversized record is not read as one.
    test::write_perch(home.path(), "a-fifo", "s", self);
    std::filesystem::remove(home / "broxery/a-fifo/info.json");
    ASSERT_EQ(::mkfifo((home / "broxery/a-fifo/info.json").c_str(), 0600), 0);
    // Nor is anything but a regular file read, even one that would yield a valid record: here
    // a FIFO whose writer already put one in.
    test::write_perch(home.path(), "a-fifo-fed", "s", self);
    const std::string fed = home / "broxery/a-fifo-fed/info.json";
    std::filesystem::remove(fed);
    ASSERT_EQ(::mkfifo(fed.c_str(), 0600), 0);
    Fd writer(::open(fed.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(writer.valid());
    write_all(writer.get(), R"({"session_id":"s","pid":)" + std::to_string(self) + "}", fed);
    test::write_perch(home.path(), "a-oversized", "s", self);
    test::write_text(home / "broxery/a-oversized/info.json",
                     R"({"session_id":"s","pid":)" + std::to_string(self) + "}" +
                         std::string(kMaxPerchRecordBytes, ' '));
    // Records of other sessions that hold the session's bytes all the same: as a prefix or a
    // part of their own session, or as the value of another member.
    test::write_perch(home.path(), "a-session-longer", "s-1", self);
    test::write_perch(home.path(), "a-session-around", "xsx", self);
    test::write_perch(home.path(), "a-session-in-mode", "t", self, "s");
    test::write_perch(home.path(), "z-good", "s", self);

    auto found = resolve_perch(home.path(), "s");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, "z-good");
    EXPECT_EQ(found->mode, PerchMode::other);
}

TEST_F(perch, a_record_that_escapes_its_session_still_matches) {
    test::write_perch(home.path(), "escaped", "s", self);
    test::write_text(home / "broxery/escaped/info.json",
                     R"({"session_id":"t\u0065st","pid":)" + std::to_string(self) + "}");
    auto found = resolve_perch(home.path(), "test");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, "escaped");
}

TEST_F(perch, no_broxery_directory_means_no_perch) {
    EXPECT_FALSE(resolve_perch(home.path(), "s"));
}

TEST(process_running, follows_kill_semantics) {
    EXPECT_TRUE(process_running(::getpid()));
    EXPECT_TRUE(process_running(1));  // not ours to signal when unprivileged: EPERM means running
    EXPECT_FALSE(process_running(test::kDeadPid));
    EXPECT_FALSE(process_running(0));
    EXPECT_FALSE(process_running(-1));
}

}  // namespace
}  // namespace brox
