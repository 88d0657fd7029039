#include "brox/commands/version_remind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "brox/home/environment.h"
#include "fixtures.h"
#include "sandbox.h"
#include "text.h"

namespace brox {
namespace {

class version_remind : public ::testing::Test {
  protected:
    void SetUp() override {
        env.zub_home = home.root().string();
        env.override_version = std::string(brox_test::kNewVersion);
    }
    std::string sentinel() const { return brox_test::sentinel_path(home.root()).string(); }

    brox_test::Sandbox home;
    Environment env;
};

// The line that confirms it names the version and the sentinel, and the notice the next Stop
// announces where there is one; its words are version_remind.txt's.
TEST_F(version_remind, writes_older_equal_and_newer_versions) {
    brox_test::write_file(sentinel(), R"({"version":"1.10.10"})");
    const struct {
        const char* version;
        const char* notice;  // the transition the line names; nullptr: none
    } cases[] = {
        {"1.10.9", "1.10.9 -> 1.10.10"},
        {"1.10.10", nullptr},
        {"2.0.0-rc.1", nullptr},
    };
    std::vector<std::string> said;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        RemindResult result = run_version_remind(c.version, env);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(brox_test::read_file(sentinel()),
                  "{\"version\":\"" + std::string(c.version) + "\"}");
        const std::string& message = result.message;
        EXPECT_NE(message.find(std::string(c.version) + " in " + sentinel()), std::string::npos)
            << message;
        if (c.notice != nullptr) {
            EXPECT_NE(message.find(c.notice), std::string::npos) << message;
        } else {
            EXPECT_EQ(message.find("->"), std::string::npos) << message;
        }
        said.push_back(message);
    }
    // Each says something else of the next Stop; set back from a newer version, the line is the
    // same.
    EXPECT_NE(said[1].substr(said[1].find(';')), said[2].substr(said[2].find(';')));
    EXPECT_EQ(run_version_remind("1.10.9", env).message, said[0]);
    EXPECT_EQ(run_version_remind("1.10.10", env).message, said[1]);
}

// What the next Stop does is judged as the Stop judges it: the opt-out set here is said, with
// what follows once it is gone.
TEST_F(version_remind, says_what_the_next_stop_does_under_the_opt_out) {
    env.notice_off = "1";
    RemindResult result = run_version_remind("1.10.9", env);
    EXPECT_EQ(result.exit_code, 0);
    // The opt-out first, then the notice that follows once it is gone.
    const std::string& message = result.message;
    const std::size_t opt_out = message.find("ZUB_NO_VERSION_NOTICE");
    ASSERT_NE(opt_out, std::string::npos) << message;
    EXPECT_NE(message.find("1.10.9 -> 1.10.10", opt_out), std::string::npos) << message;
}

// The line names the argument, escaped, and for the usual slips the version meant, as
// the override does; its words are version_remind_not_versions.txt's.
TEST_F(version_remind, refuses_an_invalid_version_and_writes_nothing) {
    struct Case {
        const char* argument;
        const char* quoted;  // as the line names it
        const char* fix;     // the version the line gives instead; nullptr: none
    };
    const Case cases[] = {
        {"not-a-version", "\"not-a-version\"", nullptr},
        {"", "\"\"", nullptr},
        {"1.10.9\nrm -rf /", "\"1.10.9\\nrm -rf /\"", nullptr},
        // The usual slips get the fix, as the override does, and as version-notes gives it.
        {"v1.10.9", "\"v1.10.9\"", ": 1.10.9;"},
        {" 1.10.9", "\" 1.10.9\"", ": 1.10.9;"},
        {"1.10", "\"1.10\"", ": 1.10.0;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        RemindResult result = run_version_remind(c.argument, env);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_TRUE(result.message.starts_with("VERSION " + std::string(c.quoted) + " "))
            << result.message;
        EXPECT_EQ(result.message.find('\n'), std::string::npos) << result.message;
        EXPECT_EQ(result.message.find(c.fix != nullptr ? c.fix : ": 1.10") != std::string::npos,
                  c.fix != nullptr)
            << result.message;
    }
    EXPECT_TRUE(std::filesystem::is_empty(home.root()));
}

// A home or sentinel version-remind cannot use is refused in hook-idle's words, with the fix,
// and nothing is written. A row holds what the line names; its words are version_remind.txt's
// and the home_*.txt transcripts'.
TEST_F(version_remind, refuses_what_hook_idle_would_leave_alone_in_its_words) {
    struct Case {
        const char* name;
        void (*setup)(Environment& env, const std::string& home);
        const char* names;  // what the message names; "<home>" for the home's path
    };
    const Case cases[] = {
        {"ZUB_HOME a file",
         [](Environment& e, const std::string& home) {
             e.zub_home = home + "/a-file";
             brox_test::write_file(*e.zub_home, "notes");
         },
         "<home>/a-file (ZUB_HOME)"},
        {"$HOME/.zub a file",
         [](Environment& e, const std::string& home) {
             e.zub_home.reset();
             e.user_directory = home;
             brox_test::write_file(home + "/.zub", "notes");
         },
         "<home>/.zub ($HOME/.zub)"},
        {"HOME and ZUB_HOME set but empty",
         [](Environment& e, const std::string&) {
             e.zub_home.reset();
             e.user_directory.reset();
             e.empty_home_variable = true;
         },
         "ZUB_HOME and HOME"},
        {"a relative ZUB_HOME", [](Environment& e, const std::string&) { e.zub_home = "rel"; },
         "ZUB_HOME=\"rel\""},
        {"a sentinel that cannot be read",
         [](Environment&, const std::string& home) {
             std::filesystem::create_directory(home + "/last-seen-version.json");
         },
         "<home>/last-seen-version.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        brox_test::Sandbox dir;
        Environment e = env;
        e.zub_home = dir.root();
        c.setup(e, dir.root());
        RemindResult result = run_version_remind("1.10.9", e);
        EXPECT_EQ(result.exit_code, 1);
        const std::string said = brox_test::with_placeholders(result.message, dir.root());
        EXPECT_NE(said.find(c.names), std::string::npos) << said;
        EXPECT_FALSE(brox_test::entry_exists(dir / "last-seen-version.json.lock"))
            << "the lock was made";
    }
}

// A failed write says what happened once, then what fixes it.
TEST_F(version_remind, a_failed_write_says_what_and_what_to_do) {
    std::filesystem::create_directory(home / "last-seen-version.json.lock");
    RemindResult result = run_version_remind("1.10.9", env);
    EXPECT_EQ(result.exit_code, 1);
    const std::string lock = home / "last-seen-version.json.lock";
    EXPECT_EQ(result.message, "open " + lock + ": Is a directory; " + lock +
                                  " is a directory: move it aside; the sentinel is not set");
}

TEST_F(version_remind, creates_a_missing_home) {
    env.zub_home = home / "fresh";
    EXPECT_EQ(run_version_remind("1.10.9", env).exit_code, 0);
    EXPECT_EQ(brox_test::read_file(home / "fresh/last-seen-version.json"),
              R"({"version":"1.10.9"})");
}

TEST(environment, installed_version_and_home) {
    Environment env;
    EXPECT_EQ(installed_version(env).version->text(), compiled_version().text());
    // An override that is no version makes the installed version unknown: falling back to the
    // built-in one would record a version that is not installed.
    env.override_version = "v2.0.0";
    EXPECT_FALSE(installed_version(env).version);
    env.override_version = "2.0.0-rc.1";
    EXPECT_EQ(installed_version(env).version->text(), "2.0.0-rc.1");

    EXPECT_TRUE(find_home(env).problem);
    env.user_directory = "/home/u";
    EXPECT_EQ(find_home(env).path, "/home/u/.zub");
    env.zub_home = "/srv/zub";
    EXPECT_EQ(find_home(env).path, "/srv/zub");
    env.zub_home = "/srv/zub//";
    EXPECT_EQ(find_home(env).path, "/srv/zub") << "a trailing slash names the same home";
    env.zub_home = "/";
    EXPECT_EQ(find_home(env).path, "/");
    for (const char* refused : {"zub", "./zub", "~", "~/.zub", "~other/.zub"}) {
        env.zub_home = refused;
        EXPECT_TRUE(find_home(env).problem) << refused;
    }
}

}  // namespace
}  // namespace brox
