#include "brox/decision/decision.h"

#include <cerrno>

#include "brox/sys/sys.h"

namespace brox {
namespace {

Guard guard_of(const HookInput& input, const Environment& env) {
    // An echo commune's own Stop must neither announce nor start another commune, and an
    // active Stop hook must not be re-entered.
    if (env.echo_commune) return Guard::echo_commune;
    if (input.stop_hook_active) return Guard::stop_hook_active;
    return Guard::none;
}

// Why the home cannot serve, given a sentinel read that found nothing there. Costs a call only
// on that path, so a Stop in a working home pays nothing for it.
std::optional<HomeProblem> home_problem(const Reads& reads) {
    if (reads.seen.file.status != ReadStatus::absent) return std::nullopt;
    HomeProblem problem;
    problem.source = reads.home_source;
    problem.home = reads.home;
    if (reads.seen.file.error == ENOTDIR && !is_directory(reads.home)) {
        problem.kind = HomeProblem::Kind::not_a_directory;
        return problem;
    }
    std::string parent = parent_directory(reads.home);
    if (!is_directory(reads.home) && !is_directory(parent)) {
        problem.kind = HomeProblem::Kind::parent_missing;
        problem.parent = std::move(parent);
        return problem;
    }
    return std::nullopt;
}

// The perch a Stop would announce into, among the perches a report examined: the first, in the
// order they are tried, that is usable and whose record names the session.
std::optional<Perch> perch_of(const std::vector<PerchEntry>& perches, const std::string& home,
                              std::string_view session_id) {
    if (session_id.empty()) return std::nullopt;
    for (const PerchEntry& entry : perches) {
        if (entry.problem == PerchProblem::none && entry.record->session_id == session_id) {
            return Perch{entry.id, broxery_dir(home) + "/" + entry.id, entry.record->mode};
        }
    }
    return std::nullopt;
}

Reads read_home(const Environment& env, std::string_view session_id, Look look,
                PerchScan& perches) {
    Reads reads;
    Installed installed = installed_version(env);
    reads.installed = std::move(installed.version);
    reads.installed_source = installed.source;
    reads.override_mistake = std::move(installed.mistake);
    Home home = find_home(env);
    reads.home_source = home.source;
    if (home.problem) {
        reads.home_problem = std::move(home.problem);
        return reads;
    }
    reads.home = std::move(home.path);
    reads.sentinel_path = sentinel_path(reads.home);
    if (look == Look::report) {
        perches = examine_perches(reads.home);
        reads.perch = perch_of(perches.entries, reads.home, session_id);
        mark_psyche_siblings(perches.entries, reads.perch);
    } else {
        reads.perch = resolve_perch(reads.home, session_id);
    }
    reads.seen = read_sentinel(reads.sentinel_path);
    reads.home_problem = home_problem(reads);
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

EchoCommune echo_commune_plan(const Decision& decision) {
    if (decision.verdict == Verdict::guarded) return EchoCommune::guarded;
    const std::optional<Perch>& perch = decision.reads.perch;
    if (!perch) return EchoCommune::no_perch;
    if (decision.verdict == Verdict::pending) return EchoCommune::notice_first;
    if (perch->mode != PerchMode::live) return EchoCommune::not_live;
    if (!is_directory(psyche_dir(*perch))) return EchoCommune::no_psyche;
    if (entry_exists(echo_commune_marker(*perch))) return EchoCommune::started_already;
    return EchoCommune::starts;
}

}  // namespace

Verdict judge(const Reads& reads) {
    if (!reads.installed) return Verdict::unknown_version;
    if (reads.home_problem) return Verdict::home_unusable;
    return by_sentinel(reads);
}

Decision decide(const HookInput& input, const Environment& env, Look look) {
    Decision decision;
    decision.guard = guard_of(input, env);
    if (decision.guard != Guard::none && look == Look::stop) return decision;
    PerchScan scan;
    decision.reads = read_home(env, input.session_id, look, scan);
    decision.perches = std::move(scan.entries);
    decision.broxery_error = scan.error;
    decision.beneath = judge(decision.reads);
    decision.verdict = decision.guard != Guard::none ? Verdict::guarded
                       : env.notice_off              ? Verdict::off
                                                     : decision.beneath;
    const bool composed = look == Look::report ? traits(decision.beneath).notice
                                               : decision.verdict == Verdict::pending;
    if (composed) {
        decision.notice =
            compose_notice(*decision.reads.seen.version, *decision.reads.installed, env);
    }
    // The Stop's scan passed over the records that cannot name the session unread; only when no
    // perch took the notice are they all read, to say which of them has a defect.
    if (decision.verdict == Verdict::waiting && !input.session_id.empty()) {
        std::vector<PerchEntry> scanned;
        if (look == Look::stop) scanned = examine_perches(decision.reads.home).entries;
        for (const PerchEntry& entry : look == Look::stop ? scanned : decision.perches) {
            if (is_defect(entry.problem)) decision.defective_perches.push_back(entry);
        }
    }
    decision.echo_commune = echo_commune_plan(decision);
    return decision;
}

std::string echo_commune_marker(const Perch& perch) {
    return psyche_dir(perch) + "/.more-done";
}

}  // namespace brox
