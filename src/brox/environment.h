#pragma once

// What brox takes from its process environment. Reading it touches no file, so the guards
// that must run before any file I/O can use it freely.

#include <optional>
#include <string>

#include "brox/semver.h"

namespace brox {

struct Environment {
    bool echo_commune = false;                     // BROX_ECHO_COMMUNE is set, to any value
    std::optional<std::string> override_version;   // ZUB_OVERRIDE_PKG_VERSION
    std::optional<std::string> zub_home;           // ZUB_HOME
    std::optional<std::string> home;               // HOME
    std::optional<std::string> plugin_root;        // ZERIRA_PLUGIN_ROOT

    static Environment from_process();
};

// The version compiled into this build.
const Version& compiled_version();

// ZUB_OVERRIDE_PKG_VERSION when it holds a valid version, else the compiled-in one.
Version installed_version(const Environment& env);

// ZUB_HOME, else $HOME/.zub. Throws std::runtime_error when neither is set. An empty variable
// counts as unset.
std::string product_home(const Environment& env);

// Where CHANGELOG.md lives; nothing when ZERIRA_PLUGIN_ROOT is unset or empty.
std::optional<std::string> plugin_root(const Environment& env);

}  // namespace brox
