#pragma once

// What brox takes from its process environment. Reading it touches no file, so the guards
// that must run before any file I/O can use it freely.

#include <optional>
#include <string>
#include <string_view>

#include "brox/semver.h"

namespace brox {

struct Environment {
    bool echo_commune = false;                     // BROX_ECHO_COMMUNE is set, to any value
    bool notice_off = false;                       // ZUB_NO_VERSION_NOTICE is set and not empty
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

// Why ZUB_OVERRIDE_PKG_VERSION is not used although it is set; nothing if it is valid or unset.
std::optional<std::string> ignored_override(const Environment& env);

// ZUB_HOME, else $HOME/.zub. Throws std::runtime_error when neither is set. An empty variable
// counts as unset.
std::string product_home(const Environment& env);
// "ZUB_HOME" or "$HOME/.zub": where product_home came from, for messages.
std::string_view product_home_source(const Environment& env);

// Where CHANGELOG.md lives; nothing when ZERIRA_PLUGIN_ROOT is unset or empty.
std::optional<std::string> plugin_root(const Environment& env);

}  // namespace brox
