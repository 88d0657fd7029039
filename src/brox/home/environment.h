#pragma once

// What brox takes from its process environment: one table of the variables it reads, and what
// they make of the installed version and the home. Reading it touches no file, so the guards
// that must run before any file I/O can use it freely.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "brox/sys/semver.h"

namespace brox {

// Each variable brox reads, as it was set: nothing when it is unset, and when it is set to
// nothing, except for BROX_ECHO_COMMUNE, which counts when set to anything.
struct Environment {
    std::optional<std::string> plugin_root;       // ZERIRA_PLUGIN_ROOT: CHANGELOG.md's directory
    std::optional<std::string> override_version;  // ZUB_OVERRIDE_PKG_VERSION
    std::optional<std::string> zub_home;          // ZUB_HOME
    std::optional<std::string> user_directory;    // HOME, under which the home defaults to .zub
    std::optional<std::string> notice_off;        // ZUB_NO_VERSION_NOTICE: the opt-out
    std::optional<std::string> echo_commune;      // BROX_ECHO_COMMUNE: an echo commune's own Stop
    // ZUB_HOME or HOME set to the empty string, which counts as unset; kept for the reason that
    // says why there is no home.
    bool empty_home_variable = false;

    static Environment from_process();
};

struct EnvironmentVariable {
    std::string_view name;
    std::optional<std::string> Environment::*member;
    bool empty_counts;        // set to nothing, it is set all the same
    std::string_view set_by;  // who sets it, as the README's table of them says
};

// The variables in the order the record of the last Stop keeps them.
inline constexpr std::array<EnvironmentVariable, 6> kEnvironmentVariables{{
    {"ZERIRA_PLUGIN_ROOT", &Environment::plugin_root, false, "the host"},
    {"ZUB_OVERRIDE_PKG_VERSION", &Environment::override_version, false, "packagers and tests"},
    {"ZUB_HOME", &Environment::zub_home, false, "you"},
    {"HOME", &Environment::user_directory, false, "the system"},
    {"ZUB_NO_VERSION_NOTICE", &Environment::notice_off, false, "you"},
    {"BROX_ECHO_COMMUNE", &Environment::echo_commune, true, "the echo commune"},
}};

// The version compiled into this build.
const Version& compiled_version();

// How ZUB_OVERRIDE_PKG_VERSION was mistyped, when it names no semantic version: brox then
// cannot know which version is installed, and must neither announce nor record one.
struct OverrideMistake {
    std::string value;
    VersionMistake mistake;
};

// Where the installed version comes from.
enum class InstalledSource { built_in, override_variable };

struct Installed {
    std::optional<Version> version;  // nothing exactly when `mistake` is set
    InstalledSource source = InstalledSource::built_in;
    std::optional<OverrideMistake> mistake;
};

// ZUB_OVERRIDE_PKG_VERSION when it is set, else the compiled-in version.
Installed installed_version(const Environment& env);

// "build" or "ZUB_OVERRIDE_PKG_VERSION", for the JSON report.
std::string_view installed_source_key(InstalledSource source);

// Where the home is taken from.
enum class HomeSource { zub_home, user_directory };

// Why there is no home that can serve.
struct HomeProblem {
    enum class Kind {
        unset,            // neither ZUB_HOME nor HOME is set
        unset_or_empty,   // likewise, and one of them is set to nothing
        tilde,            // ZUB_HOME begins with "~": `fix` is the absolute path meant
        relative,         // ZUB_HOME is a relative path
        not_a_directory,  // the home is a file
        parent_missing,   // the home cannot be created: `parent` does not exist
    };
    Kind kind = Kind::unset;
    HomeSource source = HomeSource::zub_home;
    std::string value;   // ZUB_HOME as set, for tilde and relative
    std::string fix;     // for tilde: "ZUB_HOME=/home/me/zub", or with $HOME when HOME is unset
    std::string home;    // for not_a_directory and parent_missing
    std::string parent;  // for parent_missing
};

struct Home {
    std::string path;  // empty when the variables name none
    HomeSource source = HomeSource::zub_home;
    std::optional<HomeProblem> problem;  // set when the variables name none
};

// ZUB_HOME, else $HOME/.zub. An empty variable counts as unset; trailing slashes of ZUB_HOME
// are dropped. None when neither is set, or when ZUB_HOME is relative or begins with "~": a
// relative path would be taken from whatever directory the host runs the hook in, and a "~"
// that no shell expanded names a directory called "~"; either would start a new, empty home
// there and lose the user's sentinel.
Home find_home(const Environment& env);

// Where CHANGELOG.md lives; nothing when ZERIRA_PLUGIN_ROOT is unset or empty.
std::optional<std::string> plugin_root(const Environment& env);

// $TMPDIR when it is set and not empty, else /tmp: where version-status makes the private
// copies it reads and removes.
std::string temporary_directory();

}  // namespace brox
