#include "brox/decision.h"

#include <fmt/format.h>

#include <cerrno>
#include <stdexcept>

#include "brox/sys.h"

namespace brox {
namespace {

Guard guard_of(const HookInput& input, const Environment& env) {
    // An echo commune's own Stop must neither announce nor start another commune, and an
    // active Stop hook must not be re-entered.
    if (env.echo_commune) return Guard::echo_commune;
    if (input.stop_hook_active) return Guard::stop_hook_active;
    return Guard::none;
}

// Why the home cannot serve, given a sentinel read that found nothing there; empty if it can.
// Costs a call only on that path, so a Stop in a working home pays nothing for it.
std::string home_problem(const Reads& reads, const Environment& env) {
    if (reads.seen.file.status != ReadStatus::absent) return {};
    if (reads.seen.file.error == ENOTDIR && !is_directory(reads.home)) {
        if (env.zub_home) {
            return fmt::format(
                "the home {} (ZUB_HOME) is not a directory; point ZUB_HOME at a "
                "directory",
                reads.home);
        }
        return fmt::format(
            "the home {} ($HOME/.zub) is not a directory; move it aside, or "
            "point ZUB_HOME at a directory",
            reads.home);
    }
    std::string parent = parent_directory(reads.home);
    if (!is_directory(reads.home) && !is_directory(parent)) {
        return fmt::format(
            "the home {} ({}) cannot be created because {} does not exist; "
            "create {} or point ZUB_HOME at an existing directory",
            reads.home, home_source_name(env), parent, parent);
    }
    return {};
}

Reads read_home(const Environment& env, std::string_view session_id) {
    Reads reads;
    reads.installed = installed_version(env);
    try {
        reads.home = find_home(env);
    } catch (const std::runtime_error& e) {
        reads.home_problem = e.what();
        return reads;
    }
    reads.sentinel_path = sentinel_path(reads.home);
    reads.perch = resolve_perch(reads.home, session_id);
    reads.seen = read_sentinel(reads.sentinel_path);
    reads.home_problem = home_problem(reads, env);
    return reads;
}

Verdict by_sentinel(const Reads& reads) {
    switch (reads.seen.state()) {
        case SentinelState::unreadable:
            return Verdict::unreadable;
        case SentinelState::missing:
        case SentinelState::malformed:
            // A first install would replace the file, and a link is never replaced.
            return reads.seen.linked ? Verdict::unreadable : Verdict::first_install;
        case SentinelState::valid:
            break;
    }
    int order = compare_precedence(*reads.seen.version, *reads.installed);
    if (order == 0) return Verdict::up_to_date;
    if (order > 0) return Verdict::downgrade;
    return reads.perch ? Verdict::pending : Verdict::waiting;
}

// The verdict on what was read, the guards and the opt-out aside.
Verdict judge(const Reads& reads) {
    if (!reads.installed) return Verdict::unknown_version;
    if (!reads.home_problem.empty()) return Verdict::home_unusable;
    return by_sentinel(reads);
}

}  // namespace

Decision decide(const HookInput& input, const Environment& env, Look look) {
    Decision decision;
    decision.guard = guard_of(input, env);
    if (decision.guard != Guard::none && look == Look::stop) return decision;
    decision.reads = read_home(env, input.session_id);
    decision.beneath = judge(decision.reads);
    decision.verdict = decision.guard != Guard::none ? Verdict::guarded
                       : env.notice_off              ? Verdict::off
                                                     : decision.beneath;
    // Only these two verdicts hold a transition: the sentinel names an older version.
    const bool older = decision.beneath == Verdict::pending || decision.beneath == Verdict::waiting;
    if (look == Look::report ? older : decision.verdict == Verdict::pending) {
        decision.notice =
            compose_notice(*decision.reads.seen.version, *decision.reads.installed, env);
    }
    // The Stop's scan passed over the records that cannot name the session unread; only when no
    // perch took the notice are they all read, to say which of them has a defect.
    if (decision.verdict == Verdict::waiting && !input.session_id.empty()) {
        for (PerchEntry& entry : examine_perches(decision.reads.home, std::nullopt)) {
            if (is_defect(entry.problem)) decision.defective_perches.push_back(std::move(entry));
        }
    }
    return decision;
}

EchoCommune echo_commune_plan(const Decision& decision) {
    if (decision.verdict == Verdict::guarded) return EchoCommune::guarded;
    const std::optional<Perch>& perch = decision.reads.perch;
    if (!perch) return EchoCommune::no_perch;
    if (decision.verdict == Verdict::pending) return EchoCommune::notice_first;
    if (perch->mode != PerchMode::live) return EchoCommune::not_live;
    if (!is_directory(psyche_dir(*perch))) return EchoCommune::no_psyche;
    return EchoCommune::starts;
}

std::string echo_commune_marker(const Perch& perch) {
    return psyche_dir(perch) + "/.more-done";
}

}  // namespace brox
