/*
 * Checks that the environment guard, alone and inside a Scene, changes the three variables only
 * for its own lifetime. Each case first sets a starting state with ScopedEnvVar objects, then runs
 * the guard or scene in an inner scope and compares snapshots taken during and after it. The
 * ScopedEnvVar objects outlive that scope, so the comparison sees what the guard restored and not
 * what they put back.
 */
#include "env_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "scene.h"
#include "test_helpers.h"

namespace brox_test {
namespace {

using Value = std::optional<std::string>;

// A snapshot of the three variables. An empty optional means unset, which the comparison keeps
// apart from a variable set to empty text.
struct ProductEnv {
    Value home;
    Value plugin_root;
    Value version;
    bool operator==(const ProductEnv&) const = default;
};

ProductEnv product_env() {
    return {env_value("ZUB_HOME"), env_value("ZERIRA_PLUGIN_ROOT"),
            env_value("ZUB_OVERRIDE_PKG_VERSION")};
}

std::string describe(const ProductEnv& env) {
    std::string out;
    for (const Value& v : {env.home, env.plugin_root, env.version}) {
        out += v ? debug_form(*v) : "unset";
        out += ' ';
    }
    return out;
}

TEST(env_guard, sets_the_three_variables_and_restores_them) {
    struct Case {
        const char* name;
        ProductEnv before;
        Value version;
        ProductEnv after;
    };
    // The after column is separate from before because of the last case: values that are not UTF-8
    // are not saved, so all three variables end up unset instead of getting their old bytes back.
    const Case cases[] = {
        {"unset stays unset", {}, "1.10.10", {}},
        {"old texts come back",
         {"/old/home", "/old/plugin", "0.1.0"},
         "1.10.10",
         {"/old/home", "/old/plugin", "0.1.0"}},
        {"no version removes it during the scene",
         {"/old/home", {}, "0.1.0"},
         {},
         {"/old/home", {}, "0.1.0"}},
        {"values that are not UTF-8 count as absent",
         {"/home/\xff", "/plugin/\xc3", "1.\xed\xa0\x80"},
         "1.10.10",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnvVar home("ZUB_HOME", c.before.home);
        const ScopedEnvVar plugin_root("ZERIRA_PLUGIN_ROOT", c.before.plugin_root);
        const ScopedEnvVar version("ZUB_OVERRIDE_PKG_VERSION", c.before.version);
        // HOME is read so that a guard which redirected the user's own home as well would be
        // noticed.
        const Value user_home = env_value("HOME");
        {
            const EnvGuard guard("/sandbox/home", "/sandbox/plugin", c.version);
            const ProductEnv during{"/sandbox/home", "/sandbox/plugin", c.version};
            EXPECT_EQ(product_env(), during) << describe(product_env());
            EXPECT_EQ(env_value("HOME"), user_home);
        }
        EXPECT_EQ(product_env(), c.after) << describe(product_env());
    }
}

TEST(scene, tears_down_in_reverse_on_return_and_on_abort) {
    for (const bool aborts : {false, true}) {
        SCOPED_TRACE(aborts ? "aborting scene" : "returning scene");
        const ScopedEnvVar home("ZUB_HOME", "/old/home");
        const ScopedEnvVar plugin_root("ZERIRA_PLUGIN_ROOT", std::nullopt);
        const ScopedEnvVar version("ZUB_OVERRIDE_PKG_VERSION", std::nullopt);
        const ScopedEnvVar keep("VERSION_CHANGELOG_KEEP_SANDBOX", std::nullopt);
        const ProductEnv before = product_env();

        // Lives outside the lambda because the path is still needed once the scene has gone, to
        // check that its directory was removed.
        std::filesystem::path root;
        const auto scene_body = [&] {
            const Scene scene("1.10.10");
            root = scene.root();
            EXPECT_FALSE(env_lock().try_lock()) << "the scene holds the lock";
            // The scene uses one directory for both the home and the plugin root.
            EXPECT_EQ(product_env(), (ProductEnv{root.string(), root.string(), "1.10.10"}));
            if (aborts) fail("check failed");
        };
        // An abort must come out as its message, and a normal return as no value, which shows that
        // each pass really took its own way out of the scene.
        EXPECT_EQ(failure_of(scene_body), aborts ? Value("check failed") : std::nullopt);

        EXPECT_EQ(product_env(), before) << describe(product_env());
        EXPECT_FALSE(std::filesystem::exists(root)) << root;
        // ASSERT leaves the test at this point on failure, so the unlock below runs only when the
        // lock was taken; unlocking a mutex one does not hold is undefined.
        ASSERT_TRUE(env_lock().try_lock()) << "the lock is free again";
        env_lock().unlock();
    }
}

}  // namespace
}  // namespace brox_test
