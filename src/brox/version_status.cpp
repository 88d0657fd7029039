#include "brox/version_status.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace brox {
namespace {

std::string releases(std::uint64_t count) {
    return fmt::format("{} release{}", count, count == 1 ? "" : "s");
}

std::string transition(const StatusReport& report) {
    return fmt::format("{} -> {} ({})", report.reads.seen.version->text(),
                       report.reads.installed->text(), releases(report.notice->summary.step_count));
}

// A perch directory that stands for a perch of its own: not the echo commune's sibling of
// another, unless a Stop would announce into it.
bool is_perch(const StatusReport& report, const PerchEntry& entry) {
    return !entry.psyche_sibling || (report.reads.perch && report.reads.perch->id == entry.id);
}

// Perch directories that stand for perches of their own.
std::size_t perch_count(const StatusReport& report) {
    return static_cast<std::size_t>(
        std::count_if(report.perches.begin(), report.perches.end(),
                      [&](const PerchEntry& entry) { return is_perch(report, entry); }));
}

// The perches a reader needs to see: with a session, those whose record names it and those
// whose record could not be read (it might); without one, every perch.
bool listed(const StatusReport& report, const PerchEntry& entry) {
    if (!is_perch(report, entry)) return false;
    return !report.session || !entry.record || entry.record->session_id == *report.session;
}

// The sessions a Stop could announce for: those of the ready perches with a running pid.
std::string running_sessions(const StatusReport& report) {
    std::string sessions;
    for (const PerchEntry& entry : report.perches) {
        if (entry.problem != PerchProblem::none || !is_perch(report, entry)) continue;
        if (!sessions.empty()) sessions += ", ";
        sessions += entry.record->session_id;
    }
    if (sessions.empty()) return "no perch is ready with a running pid";
    return "the ready perches with a running pid hold session " + sessions;
}

std::string guard_line(const StatusReport& report) {
    if (report.guard == Guard::stop_hook_active) {
        return fmt::format(
            "guarded: the input from {} has stop_hook_active true: the host is "
            "re-running its Stop hook, and such a Stop announces nothing",
            report.input->source);
    }
    return "guarded: BROX_ECHO_COMMUNE is set; a Stop in this environment neither announces nor "
           "writes anything";
}

std::string sentinel_line(const StatusReport& report) {
    const Reads& d = report.reads;
    const Sentinel& seen = d.seen;
    std::string state;
    switch (seen.state()) {
        case SentinelState::missing:
            state = "missing";
            break;
        case SentinelState::malformed:
            state = "malformed (" + why_malformed(seen) + ")";
            break;
        case SentinelState::unreadable:
            state = "unreadable (" + seen.file.describe() + ")";
            break;
        case SentinelState::valid:
            state = "names " + seen.version->text();
            break;
    }
    std::string stop;
    switch (report.verdict) {
        case Verdict::guarded:
        case Verdict::off:
        case Verdict::unknown_version:
        case Verdict::up_to_date:
        case Verdict::downgrade:
            stop = "a Stop leaves it as it is";
            break;
        case Verdict::home_unusable:
        case Verdict::unreadable:
            stop = "a Stop leaves it as it is and says why on stderr";
            break;
        case Verdict::first_install:
            stop = fmt::format("a Stop {} it with {}, announcing nothing",
                               seen.state() == SentinelState::missing ? "creates" : "replaces",
                               d.installed->text());
            break;
        case Verdict::waiting:
            stop = "it stays until a Stop has a perch to announce into";
            break;
        case Verdict::pending:
            stop = "the announcing Stop moves it to " + d.installed->text();
            break;
    }
    return fmt::format("sentinel: {}: {}; {}", d.sentinel_path, state, stop);
}

std::string input_line(const StatusReport& report) {
    if (!report.input) {
        return "input: none given (--input FILE); a Stop whose input has stop_hook_active true, "
               "or is not one JSON object, announces nothing";
    }
    const HookInput& input = report.input->input;
    if (!input.defect.empty()) {
        return fmt::format(
            "input: {}: {}, so a Stop with it has no session and announces "
            "nothing",
            report.input->source, input.defect);
    }
    return fmt::format("input: {}: session {}, stop_hook_active {}", report.input->source,
                       input.session_id.empty() ? "none" : input.session_id,
                       input.stop_hook_active ? "true" : "false");
}

std::string perch_line(const StatusReport& report, const PerchEntry& entry) {
    std::string line = "  " + entry.id;
    if (entry.record) {
        line += fmt::format(": session {}, pid {}{}", entry.record->session_id, entry.record->pid,
                            entry.record->mode == PerchMode::live ? ", mode live" : "");
    }
    if (report.reads.perch && report.reads.perch->id == entry.id) {
        line += " — the session's perch";
    } else if (entry.problem == PerchProblem::none) {
        line += " — ready, pid running";
    } else {
        line += " — passed over: " + describe(entry);
    }
    return line;
}

std::string changelog_line(const StatusReport& report) {
    const Reads& d = report.reads;
    if (!report.notice) {
        return fmt::format(
            "changelog: {}; read only when a newer version is installed",
            report.changelog.empty() ? "ZERIRA_PLUGIN_ROOT is not set" : report.changelog);
    }
    const ChangelogSummary& summary = report.notice->summary;
    if (!report.notice->changelog_problem.empty()) {
        return "changelog: " + report.notice->changelog_problem;
    }
    return fmt::format("changelog: {}: {} after {} up to {}; {} dated {}, {} dated {}",
                       report.changelog, releases(summary.step_count), d.seen.version->text(),
                       d.installed->text(), d.seen.version->text(), summary.old_date,
                       d.installed->text(), summary.new_date);
}

}  // namespace

StatusReport build_status(const Environment& env, const std::optional<std::string>& session,
                          std::optional<StatusInput> input) {
    StatusReport report;
    report.input = std::move(input);
    report.session = session;
    if (report.input && !report.input->input.session_id.empty()) {
        report.session = report.input->input.session_id;
    }
    report.echo_commune = env.echo_commune;
    report.notice_off = env.notice_off;
    report.override_problem = override_problem(env);
    report.installed_source = installed_version_source(env);
    report.home_source = home_source_name(env);

    // One set of reads, judged twice: as the Stop judges it, and with the guards and the
    // opt-out set aside.
    HookInput stop = report.input ? report.input->input : HookInput{};
    stop.session_id = report.session.value_or("");
    report.guard = guard_of(stop, env);
    report.reads = read_home(env, stop.session_id);
    report.verdict = report.guard != Guard::none ? Verdict::guarded : judge(report.reads, env);
    Environment beneath = env;
    beneath.notice_off = false;
    report.beneath = judge(report.reads, beneath);

    const Reads& d = report.reads;
    if (!d.home.empty()) report.perches = examine_perches(d.home);
    if (std::optional<std::string> root = plugin_root(env))
        report.changelog = changelog_path(*root);
    if (d.seen.version && d.installed && compare_precedence(*d.seen.version, *d.installed) < 0) {
        report.notice = compose_notice(*d.seen.version, *d.installed, env);
    }
    if (report.beneath == Verdict::pending) report.delivery = check_delivery(d);
    return report;
}

std::string verdict_line(const StatusReport& report) {
    const Reads& d = report.reads;
    switch (report.verdict) {
        case Verdict::guarded:
            return guard_line(report);
        case Verdict::off:
            return "off: ZUB_NO_VERSION_NOTICE is set; a Stop writes nothing for the notice";
        case Verdict::unknown_version:
            return "unknown version: " + *report.override_problem;
        case Verdict::home_unusable:
            return "home unusable: " + d.home_problem;
        case Verdict::unreadable:
            return fmt::format(
                "unreadable: the sentinel {} cannot be read ({}); a Stop leaves it as it is and "
                "announces nothing: fix its permissions, or remove it to start afresh",
                d.sentinel_path, d.seen.file.describe());
        case Verdict::first_install:
            return fmt::format("first install: the next Stop records {} without a notice",
                               d.installed->text());
        case Verdict::up_to_date:
            return fmt::format("up to date ({})", d.installed->text());
        case Verdict::downgrade:
            return fmt::format(
                "downgrade: last seen {} is newer than installed {}; nothing is announced",
                d.seen.version->text(), d.installed->text());
        case Verdict::waiting:
            if (!report.session) {
                return fmt::format(
                    "waiting: no session given; the notice {} goes out at the next Stop of a "
                    "session with a ready perch whose pid is running; {}",
                    transition(report), running_sessions(report));
            }
            return fmt::format(
                "waiting: no ready perch with a running pid names session {}; the notice {} "
                "stays pending; {}",
                *report.session, transition(report), running_sessions(report));
        case Verdict::pending:
            if (report.delivery && !report.delivery->problem.empty()) {
                return fmt::format(
                    "pending, but the next Stop cannot deliver it: {} into perch {} of session "
                    "{}: {}",
                    transition(report), d.perch->id, *report.session, report.delivery->problem);
            }
            return fmt::format(
                "pending: {}; the next Stop of session {} announces it into perch {}",
                transition(report), *report.session, d.perch->id);
    }
    return "unknown";
}

std::string render_status_text(const StatusReport& report) {
    const Reads& d = report.reads;
    std::string out = verdict_line(report) + "\n";
    if (report.verdict != report.beneath) {
        StatusReport beneath = report;
        beneath.verdict = report.beneath;
        out += "without it: " + verdict_line(beneath) + "\n";
    }
    if (report.override_problem) {
        out += fmt::format("installed: unknown ({})\n", *report.override_problem);
    } else {
        out += fmt::format("installed: {} ({})\n", d.installed->text(), report.installed_source);
    }
    if (d.home.empty()) return out;
    out += fmt::format("home: {} ({})\n", d.home, report.home_source);
    out += sentinel_line(report) + "\n";
    out += input_line(report) + "\n";
    out += fmt::format("session: {}\n",
                       report.session.value_or("none given (--session ID or --input FILE)"));

    const std::size_t perches = perch_count(report);
    std::size_t shown = 0;
    std::string lines;
    for (const PerchEntry& entry : report.perches) {
        if (!listed(report, entry)) continue;
        lines += perch_line(report, entry) + "\n";
        ++shown;
    }
    if (report.session) {
        out += fmt::format("perches: {} in {}; {} {} the session or could not be read\n", perches,
                           broxery_dir(d.home), shown, shown == 1 ? "names" : "name");
    } else {
        out += fmt::format("perches: {} in {}\n", perches, broxery_dir(d.home));
    }
    out += lines;
    if (report.delivery) {
        out += fmt::format("delivery: spool {}{}\n", spool_state_key(report.delivery->spool.state),
                           report.delivery->problem.empty()
                               ? "; nothing stands in the way"
                               : "; blocked: " + report.delivery->problem);
    }
    out += fmt::format("guards: BROX_ECHO_COMMUNE {}; ZUB_NO_VERSION_NOTICE {}\n",
                       report.echo_commune ? "set" : "unset", report.notice_off ? "set" : "unset");
    out += changelog_line(report) + "\n";
    return out;
}

std::string render_status_json(const StatusReport& report) {
    using json = nlohmann::ordered_json;
    const Reads& d = report.reads;
    auto text_or_null = [](std::string_view text) {
        return text.empty() ? json(nullptr) : json(text);
    };

    json out;
    out["verdict"] = verdict_key(report.verdict);
    out["summary"] = verdict_line(report);
    out["installed"] = {
        {"version", d.installed ? json(d.installed->text()) : json(nullptr)},
        {"source", report.installed_source == "built in" ? "build" : "ZUB_OVERRIDE_PKG_VERSION"},
        {"problem", text_or_null(report.override_problem.value_or(""))}};
    out["home"] = {{"path", text_or_null(d.home)},
                   {"source", report.home_source},
                   {"problem", text_or_null(d.home_problem)}};
    out["sentinel"] = {
        {"path", text_or_null(d.sentinel_path)},
        {"state", describe(d.seen.state())},
        {"version", d.seen.version ? json(d.seen.version->text()) : json(nullptr)},
        {"error", d.seen.state() == SentinelState::unreadable ? json(d.seen.file.describe())
                                                              : json(nullptr)}};
    if (report.input) {
        const HookInput& input = report.input->input;
        out["input"] = {{"source", report.input->source},
                        {"session", text_or_null(input.session_id)},
                        {"stop_hook_active", input.stop_hook_active},
                        {"problem", text_or_null(input.defect)}};
    } else {
        out["input"] = nullptr;
    }
    out["session"] = report.session ? json(*report.session) : json(nullptr);
    out["perch"] = d.perch ? json(d.perch->id) : json(nullptr);
    json listed_perches = json::array();
    for (const PerchEntry& entry : report.perches) {
        if (!listed(report, entry)) continue;
        json item = {{"id", entry.id},
                     {"session", nullptr},
                     {"pid", nullptr},
                     {"live", nullptr},
                     {"running", nullptr},
                     {"usable", entry.problem == PerchProblem::none},
                     {"problem",
                      entry.problem == PerchProblem::none ? json(nullptr) : json(describe(entry))}};
        if (entry.record) {
            item["session"] = entry.record->session_id;
            item["pid"] = entry.record->pid;
            item["live"] = entry.record->mode == PerchMode::live;
            item["running"] = entry.problem != PerchProblem::not_running;
        }
        listed_perches.push_back(std::move(item));
    }
    out["perches"] = {{"scanned", perch_count(report)}, {"listed", std::move(listed_perches)}};
    if (report.delivery) {
        out["delivery"] = {{"spool", spool_state_key(report.delivery->spool.state)},
                           {"problem", text_or_null(report.delivery->problem)}};
    } else {
        out["delivery"] = nullptr;
    }
    out["guards"] = {{"BROX_ECHO_COMMUNE", report.echo_commune},
                     {"ZUB_NO_VERSION_NOTICE", report.notice_off}};
    if (report.notice) {
        const ChangelogSummary& summary = report.notice->summary;
        out["transition"] = {{"from", d.seen.version->text()},
                             {"to", d.installed->text()},
                             {"step_count", summary.step_count},
                             {"from_date", summary.old_date},
                             {"to_date", summary.new_date},
                             {"changelog", text_or_null(report.changelog)},
                             {"changelog_problem", text_or_null(report.notice->changelog_problem)}};
    } else {
        out["transition"] = nullptr;
    }
    out["block"] = report.notice ? json(report.notice->block) : json(nullptr);
    // Perch ids and sessions come from other programs' files: invalid UTF-8 is replaced rather
    // than failing the report.
    return out.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace brox
