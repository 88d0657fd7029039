// Perch records at the edges of what a Stop accepts: a record of exactly the size cap and one a
// byte longer, and a perch whose process belongs to another user.

#include <fmt/format.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "brox/home/perch.h"
#include "fixtures.h"
#include "sandbox.h"

namespace brox {
namespace {

// A record for `session` of exactly `size` bytes: blanks after the object, which JSON allows,
// so that a read cut short at any length past the object still parses.
std::string record_of_size(std::string_view session, long long pid, std::size_t size) {
    std::string text = fmt::format(R"({{"session_id":"{}","pid":{}}})", session, pid);
    text.append(size - text.size(), ' ');
    return text;
}

TEST(perch_limits, a_record_of_exactly_the_cap_is_read_and_one_byte_more_is_not) {
    brox_test::Sandbox home;
    const long long self = ::getpid();
    brox_test::write_perch(home.root(), "a-over-the-cap", "s", self);
    brox_test::write_file(home / "broxery/a-over-the-cap/info.json",
                          record_of_size("s", self, kMaxPerchRecordBytes + 1));
    brox_test::write_perch(home.root(), "b-at-the-cap", "s", self);
    brox_test::write_file(home / "broxery/b-at-the-cap/info.json",
                          record_of_size("s", self, kMaxPerchRecordBytes));

    const std::optional<Perch> found = resolve_perch(home.root(), "s");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, "b-at-the-cap");
    std::filesystem::remove_all(home / "broxery/b-at-the-cap");
    EXPECT_FALSE(resolve_perch(home.root(), "s")) << "a record over the cap was read";
}

constexpr uid_t kNobody = 65534;

// kill(pid, 0) fails with EPERM for another user's process, which runs all the same: its
// perch is used. Root may signal any process, so the scan runs in a child that gave up root
// for nobody, and the perch's process is this one, which stays root.
TEST(perch_limits, a_perch_whose_process_is_another_users_counts_as_running) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "not root: process_running(1) in perch_test.cpp meets EPERM already";
    }
    brox_test::Sandbox home;
    ASSERT_EQ(::chmod(home.root().c_str(), 0755), 0) << std::strerror(errno);
    brox_test::write_perch(home.root(), "root-perch", "s", ::getpid());

    const pid_t child = ::fork();
    ASSERT_NE(child, -1) << std::strerror(errno);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(3);
        }
        const std::optional<Perch> found = resolve_perch(home.root(), "s");
        ::_exit(!found ? 1 : found->id == "root-perch" ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child) << std::strerror(errno);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended with status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: the perch was passed over; 2: another was chosen; 3: root could not be given up";
}

}  // namespace
}  // namespace brox
