/*
 * Copies brox's environment variables into an Environment and answers from that copy which version
 * is installed, where the home and plugin root are, and which source each came from. An empty
 * value counts as unset, except for BROX_ECHO_COMMUNE, where being present is enough. The two
 * kinds of bad setting are handled differently: an override that does not parse gives no version,
 * with override_problem supplying the words, while an unusable home makes find_home throw.
 * temporary_directory stands apart and reads TMPDIR at each call.
 */
#include "brox/environment.h"

#include <fmt/format.h>

#include <cstdlib>
#include <stdexcept>

#include "brox/version.h"

namespace brox {
namespace {

// Folds an empty value into unset, and copies the text because getenv's pointer may not outlive a
// later change to the environment.
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

// Detects the case that variable() hides, so that find_home can word its error for it.
bool set_but_empty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value == '\0';
}

// The usual ways a version is mistyped, each with its fix.
std::string override_fix(const std::string& value) {
    // The advice is given only if the shortened text parses: "v1.2.3" leads to 1.2.3, while "vfoo"
    // falls through to the general message.
    if ((value.starts_with('v') || value.starts_with('V')) && Version::parse(value.substr(1))) {
        return fmt::format("drop the leading {}: ZUB_OVERRIDE_PKG_VERSION={}", value[0],
                           value.substr(1));
    }
    std::size_t first = value.find_first_not_of(" \t\r\n");
    std::size_t last = value.find_last_not_of(" \t\r\n");
    // For " 1.2.3\n", first is 1 and last is 5, so the five characters from index 1 are tried. A
    // value of white space alone gives npos, which must be ruled out before the arithmetic. With
    // nothing to trim, this advice would be wrong.
    if (first != std::string::npos && (first != 0 || last + 1 != value.size()) &&
        Version::parse(value.substr(first, last + 1 - first))) {
        return "remove the white space around it";
    }
    return fmt::format(
        "set it to a semantic version such as {} (MAJOR.MINOR.PATCH), or unset it to use the "
        "built-in version",
        compiled_version().text());
}

}  // namespace

Environment Environment::from_process() {
    Environment env;
    // Read directly instead of through variable(), because an empty value must also raise this
    // guard.
    const char* echo_commune = std::getenv("BROX_ECHO_COMMUNE");
    env.echo_commune = echo_commune != nullptr;
    env.echo_commune_value = echo_commune != nullptr ? echo_commune : "";
    std::optional<std::string> notice_off = variable("ZUB_NO_VERSION_NOTICE");
    env.notice_off = notice_off.has_value();
    env.notice_off_value = notice_off.value_or("");
    env.override_version = variable("ZUB_OVERRIDE_PKG_VERSION");
    env.zub_home = variable("ZUB_HOME");
    env.user_directory = variable("HOME");
    env.plugin_root = variable("ZERIRA_PLUGIN_ROOT");
    env.empty_home_variable = set_but_empty("ZUB_HOME") || set_but_empty("HOME");
    return env;
}

const Version& compiled_version() {
    // Parsed once, on the first call; the static keeps the returned reference valid for later
    // callers.
    static const Version version = [] {
        auto parsed = Version::parse(kProjectVersion);
        if (!parsed) throw std::logic_error("the compiled-in version is not a valid version");
        return *parsed;
    }();
    return version;
}

std::optional<Version> installed_version(const Environment& env) {
    if (!env.override_version) return compiled_version();
    return Version::parse(*env.override_version);
}

// Returns a message exactly when installed_version returns nothing, as both rest on the same
// parse. The {:?} format quotes and escapes the value, so stray white space shows.
std::optional<std::string> override_problem(const Environment& env) {
    if (!env.override_version || Version::parse(*env.override_version)) return std::nullopt;
    return fmt::format(
        "ZUB_OVERRIDE_PKG_VERSION={:?} is not a semantic version, so the installed version is "
        "unknown and nothing is announced or recorded; {}",
        *env.override_version, override_fix(*env.override_version));
}

// Names the override even when it does not parse, so a report points at the variable that made the
// version unknown.
InstalledSource installed_source(const Environment& env) {
    return env.override_version ? InstalledSource::override_variable : InstalledSource::built_in;
}

std::string_view describe(InstalledSource source) {
    return source == InstalledSource::built_in ? "built in" : "ZUB_OVERRIDE_PKG_VERSION";
}

std::string_view installed_source_key(InstalledSource source) {
    return source == InstalledSource::built_in ? "build" : "ZUB_OVERRIDE_PKG_VERSION";
}

namespace {

// ZUB_HOME as a path to use: absolute, without the trailing slashes that name the same
// directory. A relative path would be taken from whatever directory the host runs the hook in,
// and a "~" that no shell expanded names a directory called "~": either would start a new,
// empty home there and lose the user's sentinel.
std::string usable_zub_home(const Environment& env) {
    // The caller must have checked that zub_home is set, as find_home does.
    const std::string& value = *env.zub_home;
    if (value.starts_with('~')) {
        // Everything from the first slash on, or nothing without one. With HOME=/home/u, "~/z"
        // leaves "/z" and the advice becomes ZUB_HOME=/home/u/z.
        std::string rest =
            value.substr(value.find('/') == std::string::npos ? value.size() : value.find('/'));
        std::string fix = env.user_directory && (value == "~" || value.starts_with("~/"))
                              ? fmt::format("ZUB_HOME={}{}", *env.user_directory, rest)
                              : "ZUB_HOME=$HOME" + rest;
        throw std::runtime_error(fmt::format(
            "ZUB_HOME={:?} begins with ~, which only a shell expands, and none did here; set it "
            "to an absolute path: {}",
            value, fix));
    }
    if (!value.starts_with('/')) {
        throw std::runtime_error(fmt::format(
            "ZUB_HOME={:?} is a relative path, which each Stop would take from the directory the "
            "host runs it in; set it to an absolute path",
            value));
    }
    // In "/a/b//" the last other character is at index 3, giving "/a/b". A value of slashes alone
    // has none and must stay the root rather than become empty.
    std::size_t end = value.find_last_not_of('/');
    return end == std::string::npos ? "/" : value.substr(0, end + 1);
}

}  // namespace

std::string find_home(const Environment& env) {
    // A ZUB_HOME that is set but unusable throws here and does not fall back to HOME, which could
    // silently pick a different home.
    if (env.zub_home) return usable_zub_home(env);
    if (env.user_directory) return *env.user_directory + "/.zub";
    throw std::runtime_error(
        env.empty_home_variable
            ? "there is no home: ZUB_HOME and HOME are unset or empty (an empty value counts as "
              "unset); set ZUB_HOME to the home's directory"
            : "there is no home: neither ZUB_HOME nor HOME is set; set ZUB_HOME to the home's "
              "directory");
}

// Only meaningful once find_home has succeeded: it answers "$HOME/.zub" even when neither variable
// is set.
std::string_view home_source_name(const Environment& env) {
    return env.zub_home ? "ZUB_HOME" : "$HOME/.zub";
}

std::optional<std::string> plugin_root(const Environment& env) {
    return env.plugin_root;
}

std::string temporary_directory() {
    return variable("TMPDIR").value_or("/tmp");
}

}  // namespace brox
