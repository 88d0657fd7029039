#include "brox/version_status.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "brox/version_changelog.h"

namespace brox {
namespace {

std::string releases(std::uint64_t count) {
    return fmt::format("{} release{}", count, count == 1 ? "" : "s");
}

std::string transition(const StatusReport& report) {
    return fmt::format("{} -> {} ({})", report.decision.seen.version->text(),
                       report.decision.installed.text(), releases(report.summary->step_count));
}

std::string_view verdict_key(Verdict verdict) {
    switch (verdict) {
        case Verdict::guarded:
            return "guarded";
        case Verdict::home_unusable:
            return "home_unusable";
        case Verdict::off:
            return "off";
        case Verdict::unreadable:
            return "unreadable";
        case Verdict::first_install:
            return "first_install";
        case Verdict::up_to_date:
            return "up_to_date";
        case Verdict::downgrade:
            return "downgrade";
        case Verdict::waiting:
            return "waiting";
        case Verdict::announce:
            return "pending";
    }
    return "unknown";
}

// The perches a reader needs to see: with a session, those whose record names it and those
// whose record could not be read (it might); without one, those a Stop could announce into.
bool listed(const StatusReport& report, const PerchEntry& entry) {
    if (report.session) {
        return !entry.record || entry.record->session_id == *report.session;
    }
    return entry.problem == PerchProblem::none;
}

std::string sentinel_line(const StatusReport& report) {
    const Decision& d = report.decision;
    const Sentinel& seen = d.seen;
    std::string state;
    switch (seen.state()) {
        case SentinelState::missing:
            state = "missing";
            break;
        case SentinelState::malformed:
            state = "malformed (no JSON object with a semver \"version\")";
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
            stop = "a Stop leaves it as it is";
            break;
        case Verdict::home_unusable:
        case Verdict::unreadable:
            stop = "a Stop leaves it as it is and says why on stderr";
            break;
        case Verdict::first_install:
            stop = "a Stop replaces it with " + d.installed.text() + ", announcing nothing";
            break;
        case Verdict::up_to_date:
        case Verdict::downgrade:
            stop = "a Stop leaves it as it is";
            break;
        case Verdict::waiting:
            stop = "it stays until a Stop has a perch to announce into";
            break;
        case Verdict::announce:
            stop = "the announcing Stop moves it to " + d.installed.text();
            break;
    }
    return fmt::format("sentinel: {}: {}; {}", d.sentinel_path, state, stop);
}

std::string perch_line(const StatusReport& report, const PerchEntry& entry) {
    std::string line = "  " + entry.id;
    if (entry.record) {
        line += fmt::format(": session {}, pid {}{}", entry.record->session_id, entry.record->pid,
                            entry.record->mode == PerchMode::live ? ", live" : "");
    }
    if (report.decision.perch && report.decision.perch->id == entry.id) {
        line += " — the session's perch";
    } else if (entry.problem == PerchProblem::none) {
        line += " — ready and running";
    } else {
        line += fmt::format(" — passed over: {}", describe(entry.problem));
    }
    return line;
}

}  // namespace

StatusReport build_status(const Environment& env, const std::optional<std::string>& session) {
    StatusReport report;
    report.session = session;
    report.echo_commune = env.echo_commune;
    report.notice_off = env.notice_off;
    report.ignored_override = ignored_override(env);
    report.override_used = env.override_version && !report.ignored_override;
    report.home_source = product_home_source(env);

    HookInput input{session.value_or(""), false};
    Environment beneath = env;
    beneath.echo_commune = false;
    beneath.notice_off = false;
    report.decision = decide(input, beneath);
    // Only a guard or the opt-out makes the Stop's own decision differ from the one beneath.
    report.verdict =
        env.echo_commune || env.notice_off ? decide(input, env).verdict : report.decision.verdict;

    const Decision& d = report.decision;
    if (!d.home.empty()) report.perches = examine_perches(d.home);
    if (std::optional<std::string> root = plugin_root(env))
        report.changelog = changelog_path(*root);
    if (d.seen.version && compare_precedence(*d.seen.version, d.installed) < 0) {
        report.summary = read_changelog_summary(plugin_root(env), *d.seen.version, d.installed);
        report.block = render_version_changelog(*d.seen.version, d.installed, *report.summary);
    }
    return report;
}

std::string verdict_line(const StatusReport& report) {
    const Decision& d = report.decision;
    switch (report.verdict) {
        case Verdict::guarded:
            return "guarded: BROX_ECHO_COMMUNE is set; a Stop in this environment neither "
                   "announces nor writes anything";
        case Verdict::off:
            return "off: ZUB_NO_VERSION_NOTICE is set";
        case Verdict::home_unusable:
            return "no home: " + d.problem;
        case Verdict::unreadable:
            return fmt::format(
                "unreadable sentinel: {} cannot be read ({}); a Stop leaves it "
                "alone and announces nothing",
                d.sentinel_path, d.seen.file.describe());
        case Verdict::first_install:
            return fmt::format("first install: the next Stop records {} without a notice",
                               d.installed.text());
        case Verdict::up_to_date:
            return fmt::format("up to date ({})", d.installed.text());
        case Verdict::downgrade:
            return fmt::format(
                "downgrade: last seen {} is newer than installed {}; nothing is "
                "announced",
                d.seen.version->text(), d.installed.text());
        case Verdict::waiting:
            if (!report.session) {
                return fmt::format(
                    "waiting: no session given; the notice {} goes out at the next "
                    "Stop of a session with a ready, live perch",
                    transition(report));
            }
            return fmt::format(
                "waiting: no ready, live perch names session {}; the notice {} "
                "stays pending",
                *report.session, transition(report));
        case Verdict::announce:
            return fmt::format(
                "pending: {}; the next Stop of session {} announces it into "
                "perch {}",
                transition(report), *report.session, d.perch->id);
    }
    return "unknown";
}

std::string render_status_text(const StatusReport& report) {
    const Decision& d = report.decision;
    std::string out = verdict_line(report) + "\n";
    if (report.verdict != d.verdict) {
        StatusReport beneath = report;
        beneath.verdict = d.verdict;
        out += "without it: " + verdict_line(beneath) + "\n";
    }
    if (report.ignored_override) {
        out += fmt::format("installed: {} (built in; {})\n", d.installed.text(),
                           *report.ignored_override);
    } else {
        out += fmt::format("installed: {} ({})\n", d.installed.text(),
                           report.override_used ? "from ZUB_OVERRIDE_PKG_VERSION" : "built in");
    }
    if (d.home.empty()) return out;
    out += fmt::format("home: {} ({})\n", d.home, report.home_source);
    out += sentinel_line(report) + "\n";
    out += fmt::format("session: {}\n", report.session.value_or("none given (--session ID)"));

    std::size_t shown = 0;
    std::string lines;
    for (const PerchEntry& entry : report.perches) {
        if (!listed(report, entry)) continue;
        lines += perch_line(report, entry) + "\n";
        ++shown;
    }
    out += fmt::format(
        "perches: {} scanned in {}; {} {}\n", report.perches.size(), broxery_dir(d.home), shown,
        report.session ? "name the session or could not be read" : "ready and running");
    out += lines;

    out += fmt::format("guards: BROX_ECHO_COMMUNE {}; ZUB_NO_VERSION_NOTICE {}\n",
                       report.echo_commune ? "set" : "unset", report.notice_off ? "set" : "unset");

    if (report.summary) {
        const ChangelogSummary& summary = *report.summary;
        std::string shortfall =
            describe_changelog_shortfall(summary, *d.seen.version, d.installed);
        if (!shortfall.empty()) {
            out += "changelog: " + shortfall + "\n";
        } else {
            out += fmt::format("changelog: {}: {} after {} up to {}; {} dated {}, {} dated {}\n",
                               report.changelog, releases(summary.step_count),
                               d.seen.version->text(), d.installed.text(), d.seen.version->text(),
                               summary.old_date, d.installed.text(), summary.new_date);
        }
    } else {
        out += fmt::format(
            "changelog: {}; read only when a newer version is installed\n",
            report.changelog.empty() ? "ZERIRA_PLUGIN_ROOT is not set" : report.changelog);
    }
    return out;
}

std::string render_status_json(const StatusReport& report) {
    using json = nlohmann::ordered_json;
    const Decision& d = report.decision;
    auto text_or_null = [](const std::optional<std::string>& text) {
        return text ? json(*text) : json(nullptr);
    };

    json out;
    out["verdict"] = verdict_key(report.verdict);
    out["summary"] = verdict_line(report);
    out["installed"] = {{"version", d.installed.text()},
                        {"source", report.override_used ? "ZUB_OVERRIDE_PKG_VERSION" : "build"},
                        {"ignored_override", text_or_null(report.ignored_override)}};
    out["home"] = {{"path", d.home.empty() ? json(nullptr) : json(d.home)},
                   {"source", report.home_source},
                   {"problem", d.problem.empty() ? json(nullptr) : json(d.problem)}};
    json sentinel = {
        {"path", d.sentinel_path.empty() ? json(nullptr) : json(d.sentinel_path)},
        {"state", describe(d.seen.state())},
        {"version", d.seen.version ? json(d.seen.version->text()) : json(nullptr)},
        {"error", d.seen.state() == SentinelState::unreadable ? json(d.seen.file.describe())
                                                              : json(nullptr)}};
    out["sentinel"] = sentinel;
    out["session"] = text_or_null(report.session);
    out["perch"] = d.perch ? json(d.perch->id) : json(nullptr);
    json perches = json::array();
    for (const PerchEntry& entry : report.perches) {
        if (!listed(report, entry)) continue;
        json item = {
            {"id", entry.id},
            {"session", nullptr},
            {"pid", nullptr},
            {"live", nullptr},
            {"usable", entry.problem == PerchProblem::none},
            {"problem",
             entry.problem == PerchProblem::none ? json(nullptr) : json(describe(entry.problem))}};
        if (entry.record) {
            item["session"] = entry.record->session_id;
            item["pid"] = entry.record->pid;
            item["live"] = entry.record->mode == PerchMode::live;
        }
        perches.push_back(std::move(item));
    }
    out["perches"] = {{"scanned", report.perches.size()}, {"listed", std::move(perches)}};
    out["guards"] = {{"BROX_ECHO_COMMUNE", report.echo_commune},
                     {"ZUB_NO_VERSION_NOTICE", report.notice_off}};
    if (report.summary) {
        const ChangelogSummary& summary = *report.summary;
        std::string shortfall =
            describe_changelog_shortfall(summary, *d.seen.version, d.installed);
        out["transition"] = {
            {"from", d.seen.version->text()},
            {"to", d.installed.text()},
            {"step_count", summary.step_count},
            {"from_date", summary.old_date},
            {"to_date", summary.new_date},
            {"changelog", report.changelog.empty() ? json(nullptr) : json(report.changelog)},
            {"changelog_problem", shortfall.empty() ? json(nullptr) : json(shortfall)}};
    } else {
        out["transition"] = nullptr;
    }
    out["block"] = report.block.empty() ? json(nullptr) : json(report.block);
    // Perch ids and sessions come from other programs' files: invalid UTF-8 is replaced rather
    // than failing the report.
    return out.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace brox
