/*
 * Turns the process environment into an Environment and derives the installed version and the home
 * from it. from_process takes one snapshot by walking kEnvironmentVariables; installed_version and
 * find_home then read the variables from that snapshot alone. A variable with a bad value comes
 * back as data, an OverrideMistake or a HomeProblem, and is not thrown. temporary_directory stands
 * apart and asks the environment afresh at each call.
 */
#include "brox/home/environment.h"

#include <cstdlib>
#include <stdexcept>

#include "brox/sys/version.h"

namespace brox {
namespace {

std::optional<std::string> variable(const char* name, bool empty_counts) {
    const char* value = std::getenv(name);
    if (value == nullptr || (*value == '\0' && !empty_counts)) return std::nullopt;
    return std::string(value);
}

bool set_but_empty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value == '\0';
}

}  // namespace

Environment Environment::from_process() {
    Environment env;
    for (const EnvironmentVariable& v : kEnvironmentVariables) {
        // getenv needs a terminated string, which a string_view does not promise, hence the
        // temporary std::string.
        env.*v.member = variable(std::string(v.name).c_str(), v.empty_counts);
    }
    // variable() has already turned an empty ZUB_HOME or HOME into nothing, so the difference from
    // unset must be asked for separately.
    env.empty_home_variable = set_but_empty("ZUB_HOME") || set_but_empty("HOME");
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

Installed installed_version(const Environment& env) {
    Installed installed;
    if (!env.override_version) {
        installed.version = compiled_version();
        return installed;
    }
    installed.source = InstalledSource::override_variable;
    // A mistyped override does not fall back to the compiled-in version: `version` stays empty and
    // `mistake` carries the text.
    installed.version = Version::parse(*env.override_version);
    if (!installed.version) {
        installed.mistake =
            OverrideMistake{*env.override_version, version_mistake(*env.override_version)};
    }
    return installed;
}

std::string_view installed_source_key(InstalledSource source) {
    return source == InstalledSource::built_in ? "build" : "ZUB_OVERRIDE_PKG_VERSION";
}

namespace {

// ZUB_HOME as a path to use: absolute, without the trailing slashes that name the same
// directory.
Home zub_home(const Environment& env) {
    const std::string& value = *env.zub_home;
    Home home;
    home.source = HomeSource::zub_home;
    if (value.starts_with('~')) {
        std::string rest =
            value.substr(value.find('/') == std::string::npos ? value.size() : value.find('/'));
        // With HOME=/home/me, "~/zub" leaves "/zub" as the rest and the fix is "/home/me/zub".
        // "~bob/zub" names another user's directory, so the value of HOME is not put in.
        const bool own = env.user_directory && (value == "~" || value.starts_with("~/"));
        home.problem = HomeProblem{.kind = HomeProblem::Kind::tilde,
                                   .source = HomeSource::zub_home,
                                   .value = value,
                                   .fix = (own ? *env.user_directory : "$HOME") + rest,
                                   .home = {},
                                   .parent = {}};
        return home;
    }
    if (!value.starts_with('/')) {
        home.problem = HomeProblem{.kind = HomeProblem::Kind::relative,
                                   .source = HomeSource::zub_home,
                                   .value = value,
                                   .fix = {},
                                   .home = {},
                                   .parent = {}};
        return home;
    }
    std::size_t end = value.find_last_not_of('/');
    // In "/srv/zub//" the last character that is no slash is at 7, so eight characters stay; a
    // value of slashes alone has none and means the root.
    home.path = end == std::string::npos ? "/" : value.substr(0, end + 1);
    return home;
}

}  // namespace

Home find_home(const Environment& env) {
    // A ZUB_HOME that is set but unusable ends here with its problem; HOME is not tried in its
    // place.
    if (env.zub_home) return zub_home(env);
    Home home;
    home.source = HomeSource::user_directory;
    if (env.user_directory) {
        home.path = *env.user_directory + "/.zub";
        return home;
    }
    HomeProblem problem;
    problem.kind =
        env.empty_home_variable ? HomeProblem::Kind::unset_or_empty : HomeProblem::Kind::unset;
    problem.source = HomeSource::user_directory;
    home.problem = std::move(problem);
    return home;
}

std::optional<std::string> plugin_root(const Environment& env) {
    return env.plugin_root;
}

std::string temporary_directory() {
    return variable("TMPDIR", false).value_or("/tmp");
}

}  // namespace brox
