// Where brox finds its home when ZUB_HOME is set but empty: a host that exports the variable
// without a value means "not set", so the home is $HOME/.zub and not the working directory.

#include "brox/environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace brox {
namespace {

// Sets or removes one variable for a scope and puts the old value back. The unit tests run on
// one thread, so the process environment can be changed here.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = ::getenv(name)) old_ = old;
        set(value);
    }
    ~ScopedVariable() { set(old_ ? old_->c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    void set(const char* value) {
        if (value != nullptr) {
            EXPECT_EQ(::setenv(name_, value, 1), 0) << name_;
        } else {
            EXPECT_EQ(::unsetenv(name_), 0) << name_;
        }
    }

    const char* name_;
    std::optional<std::string> old_;
};

TEST(environment, empty_zub_home_means_home_dot_zub) {
    const ScopedVariable zub_home("ZUB_HOME", "");
    const ScopedVariable home("HOME", "/home/someone");
    const Environment env = Environment::from_process();
    EXPECT_FALSE(env.zub_home) << "an empty ZUB_HOME was taken as set";
    EXPECT_EQ(find_home(env).path, "/home/someone/.zub");
}

TEST(environment, empty_zub_home_and_home_is_no_home) {
    const ScopedVariable zub_home("ZUB_HOME", "");
    const ScopedVariable home("HOME", "");
    EXPECT_TRUE(find_home(Environment::from_process()).problem);
}

TEST(environment, set_zub_home_wins_over_home) {
    const ScopedVariable zub_home("ZUB_HOME", "/srv/zub");
    const ScopedVariable home("HOME", "/home/someone");
    EXPECT_EQ(find_home(Environment::from_process()).path, "/srv/zub");
}

}  // namespace
}  // namespace brox
