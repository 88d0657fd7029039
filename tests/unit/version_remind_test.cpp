#include "brox/commands/version_remind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

TEST_F(version_remind, writes_older_equal_and_newer_versions) {
    brox_test::write_file(sentinel(), R"({"version":"1.10.10"})");
    const struct {
        const char* version;
        const char* message;  // the one line that confirms it
    } cases[] = {
        {"1.10.9",
         "last seen version set to 1.10.9 in <home>/last-seen-version.json; the next hook-idle "
         "with a perch will announce 1.10.9 -> 1.10.10"},
        {"1.10.10",
         "last seen version set to 1.10.10 in <home>/last-seen-version.json; the installed "
         "version is the same, so hook-idle will announce nothing"},
        {"2.0.0-rc.1",
         "last seen version set to 2.0.0-rc.1 in <home>/last-seen-version.json; it is newer than "
         "the installed 1.10.10, so hook-idle will announce nothing until a newer version is "
         "installed"},
    };
    for (const auto& c : cases) {
        RemindResult result = run_version_remind(c.version, env);
        EXPECT_EQ(result.exit_code, 0) << c.version;
        EXPECT_EQ(brox_test::read_file(sentinel()),
                  "{\"version\":\"" + std::string(c.version) + "\"}");
        EXPECT_EQ(brox_test::with_placeholders(result.message, home.root()), c.message);
    }
    // Set back from a newer version, the line is the same.
    EXPECT_EQ(brox_test::with_placeholders(run_version_remind("1.10.9", env).message, home.root()),
              cases[0].message);
    EXPECT_EQ(brox_test::with_placeholders(run_version_remind("1.10.10", env).message, home.root()),
              cases[1].message);
}

// What the next Stop does is judged as the Stop judges it: the opt-out set here is said, with
// what follows once it is gone.
TEST_F(version_remind, says_what_the_next_stop_does_under_the_opt_out) {
    env.notice_off = "1";
    RemindResult result = run_version_remind("1.10.9", env);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.message,
              "last seen version set to 1.10.9 in " + sentinel() +
                  "; but ZUB_NO_VERSION_NOTICE is set here, so hook-idle announces nothing while "
                  "it is; without it, the next hook-idle with a perch will announce 1.10.9 -> "
                  "1.10.10");
}

TEST_F(version_remind, refuses_an_invalid_version_and_writes_nothing) {
    const std::string expected =
        "is not a valid semver version; expected MAJOR.MINOR.PATCH such as 1.10.9, optionally "
        "with a -prerelease and a +build suffix; see 'brox version-remind --help'";
    struct Case {
        const char* argument;
        std::string message;  // the whole line
    };
    const Case cases[] = {
        {"not-a-version", "VERSION \"not-a-version\" " + expected},
        {"", "VERSION \"\" " + expected},
        {"1.10.9\nrm -rf /", "VERSION \"1.10.9\\nrm -rf /\" " + expected},
        // The usual slips get the fix, as the override does, and as version-notes gives it.
        {"v1.10.9",
         "VERSION \"v1.10.9\" is not a valid semver version; drop the leading v: 1.10.9; see "
         "'brox version-remind --help'"},
        {" 1.10.9",
         "VERSION \" 1.10.9\" is not a valid semver version; remove the white space around it: "
         "1.10.9; see 'brox version-remind --help'"},
        {"1.10",
         "VERSION \"1.10\" is not a valid semver version; give all three parts: 1.10.0; see "
         "'brox version-remind --help'"},
    };
    for (const Case& c : cases) {
        RemindResult result = run_version_remind(c.argument, env);
        EXPECT_EQ(result.exit_code, 1) << c.argument;
        EXPECT_EQ(result.message, c.message);
    }
    EXPECT_TRUE(std::filesystem::is_empty(home.root()));
}

// A home or sentinel version-remind cannot use is refused in hook-idle's words, with the fix,
// and nothing is written.
TEST_F(version_remind, refuses_what_hook_idle_would_leave_alone_in_its_words) {
    struct Case {
        const char* name;
        void (*setup)(Environment& env, const std::string& home);
        const char* says;  // the whole message; "<home>" for the home's path
    };
    const Case cases[] = {
        {"ZUB_HOME a file",
         [](Environment& e, const std::string& home) {
             e.zub_home = home + "/a-file";
             brox_test::write_file(*e.zub_home, "notes");
         },
         "the home <home>/a-file (ZUB_HOME) is not a directory; point ZUB_HOME at a directory; the "
         "sentinel is not set"},
        {"$HOME/.zub a file",
         [](Environment& e, const std::string& home) {
             e.zub_home.reset();
             e.user_directory = home;
             brox_test::write_file(home + "/.zub", "notes");
         },
         "the home <home>/.zub ($HOME/.zub) is not a directory; move it aside, or point ZUB_HOME "
         "at a directory; the sentinel is not set"},
        {"HOME and ZUB_HOME set but empty",
         [](Environment& e, const std::string&) {
             e.zub_home.reset();
             e.user_directory.reset();
             e.empty_home_variable = true;
         },
         "there is no home: ZUB_HOME and HOME are unset or empty (an empty value counts as "
         "unset); set ZUB_HOME to the home's directory; the sentinel is not set"},
        {"a relative ZUB_HOME", [](Environment& e, const std::string&) { e.zub_home = "rel"; },
         "ZUB_HOME=\"rel\" is a relative path, which each Stop would take from the directory the "
         "host runs it in; set it to an absolute path; the sentinel is not set"},
        {"a sentinel that cannot be read",
         [](Environment&, const std::string& home) {
             std::filesystem::create_directory(home + "/last-seen-version.json");
         },
         "the sentinel <home>/last-seen-version.json cannot be read (not a regular file), so it is "
         "not set: move it aside, and set it again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        brox_test::Sandbox dir;
        Environment e = env;
        e.zub_home = dir.root();
        c.setup(e, dir.root());
        RemindResult result = run_version_remind("1.10.9", e);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(brox_test::with_placeholders(result.message, dir.root()), c.says);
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
