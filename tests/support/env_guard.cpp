#include "env_guard.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <system_error>

#include "sys_check.h"
#include "text.h"

namespace brox_test {

namespace {

constexpr const char* kHome = "ZUB_HOME";
constexpr const char* kPluginRoot = "ZERIRA_PLUGIN_ROOT";
constexpr const char* kVersion = "ZUB_OVERRIDE_PKG_VERSION";

std::optional<std::string> utf8_env_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

void set_or_remove(const char* name, const std::optional<std::string>& value) {
    if (value) {
        sys_check(::setenv(name, value->c_str(), 1), std::string("setenv ") + name + "=" + *value);
    } else {
        sys_check(::unsetenv(name), std::string("unsetenv ") + name);
    }
}

}  // namespace

EnvGuard::EnvGuard(const std::filesystem::path& home, const std::filesystem::path& plugin_root,
                   std::optional<std::string> version)
    : saved_home_(utf8_env_value(kHome)),
      saved_plugin_root_(utf8_env_value(kPluginRoot)),
      saved_version_(utf8_env_value(kVersion)) {
    // The destructor does not run when this throws, so a variable already
    // changed is put back here.
    int changed = 0;
    try {
        set_or_remove(kHome, home.string());
        ++changed;
        set_or_remove(kPluginRoot, plugin_root.string());
        ++changed;
        set_or_remove(kVersion, version);
    } catch (...) {
        try {
            if (changed > 0) set_or_remove(kHome, saved_home_);
            if (changed > 1) set_or_remove(kPluginRoot, saved_plugin_root_);
        } catch (const std::exception& e) {
            std::cerr << "EnvGuard: cannot restore the environment: " << e.what() << '\n';
            std::abort();
        }
        throw;
    }
}

EnvGuard::~EnvGuard() {
    // Every later scene would run with this scene's values, so a failure to
    // restore ends the process rather than letting cases pass or fail on a
    // foreign environment.
    try {
        set_or_remove(kHome, saved_home_);
        set_or_remove(kPluginRoot, saved_plugin_root_);
        set_or_remove(kVersion, saved_version_);
    } catch (const std::exception& e) {
        std::cerr << "EnvGuard: cannot restore the environment: " << e.what() << '\n';
        std::abort();
    }
}

}  // namespace brox_test
