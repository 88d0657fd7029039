// Where brox finds its home when ZUB_HOME is set but empty: a host that exports the variable
// without a value means "not set", so the home is $HOME/.zub and not the working directory.

#include "brox/home/environment.h"

#include <gtest/gtest.h>

#include "scoped_env_var.h"

namespace brox {
namespace {

TEST(environment, empty_zub_home_means_home_dot_zub) {
    const brox_test::ScopedEnvVar zub_home("ZUB_HOME", "");
    const brox_test::ScopedEnvVar home("HOME", "/home/someone");
    const Environment env = Environment::from_process();
    EXPECT_FALSE(env.zub_home) << "an empty ZUB_HOME was taken as set";
    EXPECT_EQ(find_home(env).path, "/home/someone/.zub");
}

TEST(environment, empty_zub_home_and_home_is_no_home) {
    const brox_test::ScopedEnvVar zub_home("ZUB_HOME", "");
    const brox_test::ScopedEnvVar home("HOME", "");
    EXPECT_TRUE(find_home(Environment::from_process()).problem);
}

TEST(environment, set_zub_home_wins_over_home) {
    const brox_test::ScopedEnvVar zub_home("ZUB_HOME", "/srv/zub");
    const brox_test::ScopedEnvVar home("HOME", "/home/someone");
    EXPECT_EQ(find_home(Environment::from_process()).path, "/srv/zub");
}

}  // namespace
}  // namespace brox
