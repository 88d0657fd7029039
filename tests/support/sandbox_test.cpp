/*
 * Checks where a Sandbox is made, that it goes away with its scope, that a failed creation throws,
 * and when it is kept. The tests steer it through TMPDIR and VERSION_CHANGELOG_KEEP_SANDBOX, which
 * ScopedEnvVar restores at the end of its scope. Both variables belong to the whole process, so no
 * other thread may use the environment meanwhile.
 */
#include "sandbox.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

#include "fixtures.h"
#include "test_helpers.h"

namespace brox_test {
namespace {

TEST(sandbox, fresh_empty_directory_under_tmpdir) {
    const Sandbox outer;
    // Locals end in reverse order: the inner sandbox goes first, then TMPDIR is restored, and only
    // then is the directory it named removed.
    const ScopedEnvVar tmpdir("TMPDIR", outer.root().string());
    const Sandbox sandbox;
    EXPECT_EQ(sandbox.root().parent_path(), outer.root());
    EXPECT_TRUE(sandbox.root().filename().string().starts_with("version_changelog-"));
    EXPECT_TRUE(std::filesystem::is_directory(sandbox.root()));
    EXPECT_TRUE(std::filesystem::is_empty(sandbox.root()));
    EXPECT_EQ(sandbox / "broxery/test-brox", sandbox.root().string() + "/broxery/test-brox");
}

TEST(sandbox, each_scenes_sandbox_differs_and_the_first_is_gone) {
    std::filesystem::path first;
    {
        const Sandbox sandbox;
        first = sandbox.root();
        std::filesystem::create_directories(sandbox.root() / "broxery" / "test-brox");
        write_file(sandbox.root() / "broxery" / "test-brox" / "info.json", "{}");
    }
    EXPECT_FALSE(std::filesystem::exists(first));
    const Sandbox second;
    EXPECT_NE(second.root(), first);
}

TEST(sandbox, creation_failure_throws) {
    const ScopedEnvVar tmpdir("TMPDIR", "/nonexistent/tmp");
    EXPECT_THROW(Sandbox(), std::system_error);
}

TEST(sandbox, kept_only_when_asked_and_ended_by_an_exception) {
    struct Case {
        std::optional<std::string> keep;
        bool unwinding;
        bool kept;
    };
    const Case cases[] = {
        {"1", true, true},
        {"1", false, false},
        {"0", true, false},
        {std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "keep=" << c.keep.value_or("unset") << " unwinding=" << c.unwinding);
        const ScopedEnvVar keep("VERSION_CHANGELOG_KEEP_SANDBOX", c.keep);
        std::filesystem::path root;
        testing::internal::CaptureStderr();
        try {
            const Sandbox sandbox;
            root = sandbox.root();
            // Leaving the try block this way destroys the Sandbox before the handler runs, so its
            // destructor sees one more uncaught exception than its constructor did.
            if (c.unwinding) throw std::runtime_error("case failed");
        } catch (const std::runtime_error&) {
        }
        const std::string stderr_text = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::filesystem::exists(root), c.kept);
        EXPECT_EQ(stderr_text, c.kept ? "kept sandbox: " + root.string() + "\n" : "");
        // Clears the directory kept by the first case; after the others there is nothing left to
        // remove.
        std::filesystem::remove_all(root);
    }
}

}  // namespace
}  // namespace brox_test
