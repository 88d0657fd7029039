#pragma once

// What brox takes from its process environment. Reading it touches no file, so the guards
// that must run before any file I/O can use it freely.

#include <optional>
#include <string>
#include <string_view>

#include "brox/semver.h"

namespace brox {

struct Environment {
    bool echo_commune = false;  // BROX_ECHO_COMMUNE is set, to any value
    bool notice_off = false;    // ZUB_NO_VERSION_NOTICE is set and not empty
    // The values that set the two above, for the messages that say what turned brox off.
    std::string echo_commune_value;
    std::string notice_off_value;
    std::optional<std::string> override_version;  // ZUB_OVERRIDE_PKG_VERSION
    std::optional<std::string> zub_home;          // ZUB_HOME
    std::optional<std::string> user_directory;    // HOME, under which the home defaults to .zub
    std::optional<std::string> plugin_root;       // ZERIRA_PLUGIN_ROOT
    // ZUB_HOME or HOME set to the empty string, which counts as unset; kept for the message
    // that says why there is no home.
    bool empty_home_variable = false;

    static Environment from_process();
};

// The version compiled into this build.
const Version& compiled_version();

// ZUB_OVERRIDE_PKG_VERSION when it is set and not empty, else the compiled-in version. Nothing
// when the override holds something that is not a semantic version: brox then cannot know
// which version is installed, and must neither announce nor record one.
std::optional<Version> installed_version(const Environment& env);

// Why the installed version is unknown, naming the override's value and the fix; nothing when
// the installed version is known.
std::optional<std::string> override_problem(const Environment& env);

// Where the installed version comes from.
enum class InstalledSource { built_in, override_variable };
InstalledSource installed_source(const Environment& env);
// "built in" or "ZUB_OVERRIDE_PKG_VERSION", for the text report.
std::string_view describe(InstalledSource source);
// "build" or "ZUB_OVERRIDE_PKG_VERSION", for the JSON report.
std::string_view installed_source_key(InstalledSource source);

// ZUB_HOME, else $HOME/.zub. Throws std::runtime_error, saying why and what to set, when
// neither is set, or when ZUB_HOME is relative or begins with "~". An empty variable counts as
// unset; trailing slashes of ZUB_HOME are dropped.
std::string find_home(const Environment& env);
// "ZUB_HOME" or "$HOME/.zub": where find_home took the home from, for messages.
std::string_view home_source_name(const Environment& env);

// Where CHANGELOG.md lives; nothing when ZERIRA_PLUGIN_ROOT is unset or empty.
std::optional<std::string> plugin_root(const Environment& env);

// $TMPDIR when it is set and not empty, else /tmp: where version-status makes the private
// copies it reads and removes.
std::string temporary_directory();

}  // namespace brox
