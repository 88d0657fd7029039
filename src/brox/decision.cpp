#include "brox/decision.h"

#include <fmt/format.h>

#include <cerrno>
#include <stdexcept>

#include "brox/sys.h"

namespace brox {
namespace {

std::string parent_of(const std::string& path) {
    std::size_t slash = path.find_last_not_of('/');
    slash = slash == std::string::npos ? std::string::npos : path.rfind('/', slash);
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Why the home cannot serve, given a sentinel read that found nothing there; empty if it can.
// Costs a call only on that path, so a Stop in a working home pays nothing for it.
std::string home_problem(const Decision& decision, const Environment& env) {
    if (decision.seen.file.status != ReadStatus::absent) return {};
    if (decision.seen.file.error == ENOTDIR && !is_directory(decision.home)) {
        return fmt::format("the home {} ({}) is not a directory; point {} at a directory",
                           decision.home, product_home_source(env),
                           env.zub_home ? "ZUB_HOME" : "HOME");
    }
    std::string parent = parent_of(decision.home);
    if (!is_directory(decision.home) && !is_directory(parent)) {
        return fmt::format(
            "the home {} ({}) cannot be created because {} does not exist; "
            "create {} or point ZUB_HOME at an existing directory",
            decision.home, product_home_source(env), parent, parent);
    }
    return {};
}

Verdict by_sentinel(const Decision& decision) {
    switch (decision.seen.state()) {
        case SentinelState::unreadable:
            return Verdict::unreadable;
        case SentinelState::missing:
        case SentinelState::malformed:
            return Verdict::first_install;
        case SentinelState::valid:
            break;
    }
    int order = compare_precedence(*decision.seen.version, decision.installed);
    if (order == 0) return Verdict::up_to_date;
    if (order > 0) return Verdict::downgrade;
    return decision.perch ? Verdict::announce : Verdict::waiting;
}

}  // namespace

Decision decide(const HookInput& input, const Environment& env) {
    Decision decision;
    // An echo commune's own Stop must neither announce nor start another commune, and an
    // active Stop hook must not be re-entered: both leave before any file is looked at.
    if (env.echo_commune || input.stop_hook_active) return decision;

    decision.installed = installed_version(env);
    try {
        decision.home = product_home(env);
    } catch (const std::runtime_error& e) {
        decision.verdict = Verdict::home_unusable;
        decision.problem = e.what();
        return decision;
    }
    decision.sentinel_path = sentinel_path(decision.home);
    decision.perch = resolve_perch(decision.home, input.session_id);
    decision.seen = read_sentinel(decision.sentinel_path);

    if (env.notice_off) {
        decision.verdict = Verdict::off;
    } else if (decision.problem = home_problem(decision, env); !decision.problem.empty()) {
        decision.verdict = Verdict::home_unusable;
    } else {
        decision.verdict = by_sentinel(decision);
    }
    return decision;
}

}  // namespace brox
