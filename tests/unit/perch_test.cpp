#include "brox/home/perch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "brox/sys/sys.h"
#include "fixtures.h"
#include "sandbox.h"

namespace brox {
namespace {

class perch : public ::testing::Test {
  protected:
    brox_test::Sandbox home;
    long long self = ::getpid();
};

TEST_F(perch, resolves_the_perch_of_the_session) {
    brox_test::write_perch(home.root(), "other", "other-session", self);
    brox_test::write_perch(home.root(), "test-brox", "test-session", self, "live");
    auto found = resolve_perch(home.root(), "test-session");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, "test-brox");
    EXPECT_EQ(found->dir, home / "broxery/test-brox");
    EXPECT_EQ(found->mode, PerchMode::live);
    EXPECT_FALSE(resolve_perch(home.root(), "unknown-session"));
    EXPECT_FALSE(resolve_perch(home.root(), ""));
}

TEST_F(perch, first_match_in_byte_order_of_the_id_wins) {
    // Upper case sorts before lower case, "b" before "b-2", and bytes >= 0x80 last.
    for (const char* id : {"\xc3\xa9t\xc3\xa9", "b-2", "b", "a", "B"}) {
        brox_test::write_perch(home.root(), id, "s", self);
    }
    EXPECT_EQ(resolve_perch(home.root(), "s")->id, "B");
    std::filesystem::remove_all(home / "broxery/B");
    std::filesystem::remove_all(home / "broxery/a");
    EXPECT_EQ(resolve_perch(home.root(), "s")->id, "b");
}

TEST_F(perch, skips_records_that_do_not_qualify) {
    // Each of these sorts before the good one and would win if it were not skipped.
    brox_test::write_perch(home.root(), "a-dead", "s", brox_test::kDeadPid);
    brox_test::write_perch(home.root(), "a-pid-zero", "s", 0);  // kill(0, 0) always succeeds
    brox_test::write_perch(home.root(), "a-pid-negative", "s", -1);
    brox_test::write_perch(home.root(), "a-pid-huge", "s", 1LL << 40);
    brox_test::write_perch(home.root(), "a-not-ready", "s", self);
    std::filesystem::remove(home / "broxery/a-not-ready/ready");
    brox_test::write_perch(home.root(), "a-malformed", "s", self);
    brox_test::write_file(home / "broxery/a-malformed/info.json", R"({"session_id":"s","pid":)");
    brox_test::write_perch(home.root(), "a-pid-string", "s", self);
    brox_test::write_file(home / "broxery/a-pid-string/info.json",
                          R"({"session_id":"s","pid":")" + std::to_string(self) + "\"}");
    brox_test::write_perch(home.root(), "a-unreadable", "s", self);
    std::filesystem::remove(home / "broxery/a-unreadable/info.json");
    std::filesystem::create_directory(home / "broxery/a-unreadable/info.json");
    brox_test::write_file(home / "broxery/a-plain-file", "not a perch");
    // A FIFO must neither stall the scan nor count; an oversized record is not read as one.
    brox_test::write_perch(home.root(), "a-fifo", "s", self);
    std::filesystem::remove(home / "broxery/a-fifo/info.json");
    ASSERT_EQ(::mkfifo((home / "broxery/a-fifo/info.json").c_str(), 0600), 0);
    // Nor is anything but a regular file read, even one that would yield a valid record: here
    // a FIFO whose writer already put one in.
    brox_test::write_perch(home.root(), "a-fifo-fed", "s", self);
    const std::string fed = home / "broxery/a-fifo-fed/info.json";
    std::filesystem::remove(fed);
    ASSERT_EQ(::mkfifo(fed.c_str(), 0600), 0);
    Fd writer(::open(fed.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(writer.valid());
    write_all(writer.get(), R"({"session_id":"s","pid":)" + std::to_string(self) + "}", fed);
    brox_test::write_perch(home.root(), "a-oversized", "s", self);
    brox_test::write_file(home / "broxery/a-oversized/info.json",
                          R"({"session_id":"s","pid":)" + std::to_string(self) + "}" +
                              std::string(kMaxPerchRecordBytes, ' '));
    // Records of other sessions that hold the session's bytes all the same: as a prefix or a
    // part of their own session, or as the value of another member.
    brox_test::write_perch(home.root(), "a-session-longer", "s-1", self);
    brox_test::write_perch(home.root(), "a-session-around", "xsx", self);
    brox_test::write_perch(home.root(), "a-session-in-mode", "t", self, "s");
    brox_test::write_perch(home.root(), "z-good", "s", self);

    auto found = resolve_perch(home.root(), "s");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, "z-good");
    EXPECT_EQ(found->mode, PerchMode::other);
}

TEST_F(perch, a_record_that_escapes_its_session_still_matches) {
    brox_test::write_perch(home.root(), "escaped", "s", self);
    brox_test::write_file(home / "broxery/escaped/info.json",
                          R"({"session_id":"t\u0065st","pid":)" + std::to_string(self) + "}");
    auto found = resolve_perch(home.root(), "test");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, "escaped");
}

TEST_F(perch, no_broxery_directory_means_no_perch) {
    EXPECT_FALSE(resolve_perch(home.root(), "s"));
}

TEST(process_running, follows_kill_semantics) {
    EXPECT_TRUE(process_running(::getpid()));
    EXPECT_TRUE(process_running(1));  // not ours to signal when unprivileged: EPERM means running
    EXPECT_FALSE(process_running(brox_test::kDeadPid));
    EXPECT_FALSE(process_running(0));
    EXPECT_FALSE(process_running(-1));
}

}  // namespace
}  // namespace brox
