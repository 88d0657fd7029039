#include "brox/environment.h"

#include <fmt/format.h>

#include <cstdlib>
#include <stdexcept>

#include "brox/version.h"

namespace brox {
namespace {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

}  // namespace

Environment Environment::from_process() {
    Environment env;
    env.echo_commune = std::getenv("BROX_ECHO_COMMUNE") != nullptr;
    env.notice_off = variable("ZUB_NO_VERSION_NOTICE").has_value();
    env.override_version = variable("ZUB_OVERRIDE_PKG_VERSION");
    env.zub_home = variable("ZUB_HOME");
    env.home = variable("HOME");
    env.plugin_root = variable("ZERIRA_PLUGIN_ROOT");
    return env;
}

const Version& compiled_version() {
    static const Version version = [] {
        auto parsed = Version::parse(kProjectVersion);
        if (!parsed) throw std::logic_error("the compiled-in version is not a valid version");
        return *parsed;
    }();
    return version;
}

Version installed_version(const Environment& env) {
    if (env.override_version) {
        if (auto parsed = Version::parse(*env.override_version)) return *parsed;
    }
    return compiled_version();
}

std::optional<std::string> ignored_override(const Environment& env) {
    if (!env.override_version || Version::parse(*env.override_version)) return std::nullopt;
    return fmt::format("ZUB_OVERRIDE_PKG_VERSION={:?} is not a semver version and is ignored; the "
                       "built-in version {} is used",
                       *env.override_version, compiled_version().text());
}

std::string product_home(const Environment& env) {
    if (env.zub_home) return *env.zub_home;
    if (env.home) return *env.home + "/.zub";
    throw std::runtime_error("cannot find the product home: neither ZUB_HOME nor HOME is set");
}

std::string_view product_home_source(const Environment& env) {
    return env.zub_home ? "ZUB_HOME" : "$HOME/.zub";
}

std::optional<std::string> plugin_root(const Environment& env) { return env.plugin_root; }

}  // namespace brox
