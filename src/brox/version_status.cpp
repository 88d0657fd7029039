/*
 * Builds a report on what a Stop would do at this moment, and renders it as text or as JSON.
 * build_status takes the decision through the same `decide` and adds the perches, the delivery
 * check and the record of the last Stop. If that Stop ran with other settings, a second report
 * built with them supplies the host's verdict. Both renderers work from one StatusReport and share
 * the rules on which perches to count and list, so a change to those rules shows in both outputs.
 */
#include "brox/version_status.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "brox/printable.h"
#include "brox/verdict_text.h"

namespace brox {
namespace {

// Perch directories that stand for perches of their own.
std::size_t perch_count(const StatusReport& report) {
    return static_cast<std::size_t>(
        std::count_if(report.perches.begin(), report.perches.end(),
                      [](const PerchEntry& entry) { return !entry.psyche_sibling; }));
}

// The perches a reader needs to see: with a session, those whose record names it and those
// whose record could not be read (it might); without one, every perch.
bool listed(const StatusReport& report, const PerchEntry& entry) {
    // Siblings go first, so they are hidden with or without a session. The test for a missing
    // record must stay ahead of the comparison, which dereferences it.
    if (entry.psyche_sibling) return false;
    return !report.session || !entry.record || entry.record->session_id == *report.session;
}

// Gathers from the report what the verdict's wording needs beyond the decision. Parts the report
// lacks keep their defaults, so an unchecked delivery leaves the problem empty, which verdict_line
// takes as no obstacle.
VerdictContext verdict_context(const StatusReport& report) {
    VerdictContext context;
    context.session = report.session;
    if (report.input) context.input_source = report.input->source;
    if (report.delivery) context.delivery_problem = report.delivery->problem;
    for (const PerchEntry& entry : report.perches) {
        // An entry without a problem is taken to have a record, which the next statement
        // dereferences. Two usable perches of one session put its id in the list twice.
        if (entry.problem != PerchProblem::none || entry.psyche_sibling) continue;
        context.running_sessions.push_back(entry.record->session_id);
    }
    return context;
}

// Joins two independent answers: what the sentinel is now, by its state, and what a Stop does with
// it, by the verdict. Both are needed because a guarded Stop, for one, leaves a missing or
// malformed sentinel just as it is.
std::string sentinel_line(const StatusReport& report) {
    const Reads& d = report.decision.reads;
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
    switch (report.decision.verdict) {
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
            // A first install covers a sentinel that is missing and one that is malformed, hence
            // the choice between creating and replacing.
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
    if (seen.linked) state += ", through a symlink that brox never writes through";
    return fmt::format("sentinel: {}: {}; {}", d.sentinel_path, state, stop);
}

// Describes the hook input the report was asked about. Without one, it tells which inputs would
// keep a Stop from announcing, as the verdict was reached without that knowledge.
std::string input_line(const StatusReport& report) {
    if (!report.input) {
        return "input: none given (--input FILE); a Stop whose input has stop_hook_active true, "
               "or is not one JSON object, announces nothing";
    }
    const HookInput& input = report.input->input;
    // A defective input ends here, before its session and flag are shown, since a Stop would take
    // no session from it.
    if (!input.defect.empty()) {
        return fmt::format(
            "input: {}: {}, so a Stop with it has no session and announces "
            "nothing",
            report.input->source, input.defect);
    }
    std::string line =
        fmt::format("input: {}: session {}, stop_hook_active {}", report.input->source,
                    input.session_id.empty() ? "none" : input.session_id,
                    input.stop_hook_active ? "true" : "false");
    // `odd` is empty for a plain true or false, so the remark appears only when the flag had to be
    // interpreted.
    if (std::string odd = odd_stop_hook_active(input); !odd.empty()) line += " (" + odd + ")";
    return line;
}

// Gives a line such as "  p1: session s1, pid 42, mode live — the session's perch". An entry whose
// record could not be read has its id and the reason only.
std::string perch_line(const StatusReport& report, const PerchEntry& entry) {
    std::string line = "  " + entry.id;
    if (entry.record) {
        line += fmt::format(": session {}, pid {}{}", entry.record->session_id, entry.record->pid,
                            entry.record->mode == PerchMode::live ? ", mode live" : "");
    }
    const std::optional<Perch>& chosen = report.decision.reads.perch;
    // The chosen perch is recognised by its id before its problem is looked at, so it is labelled
    // as the session's perch rather than merely as ready.
    if (chosen && chosen->id == entry.id) {
        line += " — the session's perch";
    } else if (entry.problem == PerchProblem::none) {
        line += " — ready, pid running";
    } else {
        line += " — passed over: " + describe(entry);
    }
    return line;
}

std::string changelog_line(const StatusReport& report) {
    const Reads& d = report.decision.reads;
    const std::optional<Notice>& notice = report.decision.notice;
    // Without a notice there are no releases to count, so the line shows just where the changelog
    // would be read. An empty path stands for a plugin root that is not set.
    if (!notice) {
        return fmt::format(
            "changelog: {}; read only when a newer version is installed",
            report.changelog.empty() ? "ZERIRA_PLUGIN_ROOT is not set" : report.changelog);
    }
    const ChangelogSummary& summary = notice->summary;
    // A problem with the changelog replaces the whole line, because the count and dates of the
    // summary would then have nothing behind them.
    if (!notice->changelog_problem.empty()) return "changelog: " + notice->changelog_problem;
    return fmt::format("changelog: {}: {} after {} up to {}; {} dated {}, {} dated {}",
                       report.changelog, releases(summary.step_count), d.seen.version->text(),
                       d.installed->text(), d.seen.version->text(), summary.old_date,
                       d.installed->text(), summary.new_date);
}

// "3 minutes ago": how long before `now` a Stop ran.
std::string age(std::time_t then, std::time_t now) {
    // The difference is signed, so a record stamped later than `now`, after the clock was set
    // back, is reported as such and not as a huge age.
    const long long seconds = static_cast<long long>(now - then);
    if (seconds < 0) return "in the future, by this machine's clock";
    auto ago = [](long long n, std::string_view unit) {
        return fmt::format("{} {}{} ago", n, unit, n == 1 ? "" : "s");
    };
    constexpr long long minute = 60;
    constexpr long long hour = 60 * minute;
    constexpr long long day = 24 * hour;
    // Each unit is kept until two of the next are full: 119 seconds stay seconds, 120 become "2
    // minutes ago", 7199 are "119 minutes ago" and 7200 are "2 hours ago". Division drops the
    // remainder. The singular can thus occur for one second only, as the larger units start at
    // two.
    if (seconds < 2 * minute) return ago(seconds, "second");
    if (seconds < 2 * hour) return ago(seconds / minute, "minute");
    if (seconds < 2 * day) return ago(seconds / hour, "hour");
    return ago(seconds / day, "day");
}

// Keeps an unset variable apart from an empty one: the first reads unset, the second is a pair of
// quotes.
std::string shown(const std::optional<std::string>& value) {
    return value ? fmt::format("{:?}", *value) : std::string("unset");
}

std::string setting_names(const std::vector<SettingDifference>& differences) {
    std::vector<std::string_view> names;
    names.reserve(differences.size());
    for (const SettingDifference& d : differences) names.push_back(d.name);
    return fmt::format("{}", fmt::join(names, ", "));
}

// The lines on the record of the last Stop: what it did, what it said, its settings.
std::vector<std::string> last_stop_lines(const StatusReport& report) {
    const StopRecordRead& read = report.last_stop;
    // render_status_text returns before this point when there is no home, so the path is built
    // from a real one.
    const std::string path = stop_record_path(report.decision.reads.home);
    // Only the ok state has a record worth reading. The others return a single line, and the three
    // kinds of unusable record share one form, as `problem` already holds the explanation.
    switch (read.state) {
        case StopRecordState::missing:
            return {fmt::format(
                "last Stop: none recorded in {}; a Stop records itself when it does something or "
                "meets something in the way",
                path)};
        case StopRecordState::malformed:
        case StopRecordState::foreign:
        case StopRecordState::unreadable:
            return {fmt::format("last Stop: {} {}", path, read.problem)};
        case StopRecordState::ok:
            break;
    }
    const StopRecord& host = read.record;
    std::vector<std::string> lines;
    lines.push_back(fmt::format("last Stop: {} ({}), brox {}, session {}: {}: {}",
                                stop_time_text(host.time), age(host.time, report.now),
                                host.brox_version, host.session.empty() ? "none" : host.session,
                                host.verdict, host.did));
    for (const std::string& said : host.stderr_lines) lines.push_back("  it said: " + said);
    // Says outright that the settings agree, so that silence is not mistaken for a comparison that
    // was not made. Otherwise the loop below gives one line for each difference.
    if (report.differences.empty()) {
        lines.push_back("  settings: as here");
    }
    for (const SettingDifference& d : report.differences) {
        lines.push_back(fmt::format("  {}: the host's Stop had {}, here {}", d.name, shown(d.host),
                                    shown(d.here)));
    }
    return lines;
}

}  // namespace

namespace {

// Gathers everything that depends on an environment and a session, and leaves out the last Stop's
// record. build_status can therefore call it a second time with the host's settings.
StatusReport build_report(const Environment& env, const std::optional<std::string>& session,
                          std::optional<StatusInput> input) {
    StatusReport report;
    report.env = env;
    report.input = std::move(input);
    report.session = session;
    // A session named by the input wins over the one passed separately: with "a" passed and "b" in
    // the input, the report is about "b". An input without a session leaves "a" in place.
    if (report.input && !report.input->input.session_id.empty()) {
        report.session = report.input->input.session_id;
    }
    // The decision is taken on a copy that carries the session settled above, while report.input
    // keeps what the input itself said, which is what the input line shows. Without an input, the
    // default HookInput stands in for it.
    HookInput stop = report.input ? report.input->input : HookInput{};
    stop.session_id = report.session.value_or("");
    report.decision = decide(stop, env, Look::report);

    const Reads& d = report.decision.reads;
    // With no usable home path there is nowhere to look for perches, and the list stays empty.
    if (!d.home.empty()) report.perches = examine_perches(d.home, d.perch);
    if (std::optional<std::string> root = plugin_root(env)) {
        report.changelog = changelog_path(*root);
    }
    // Goes by `beneath`, so delivery is also checked for a pending notice that a guard or the off
    // switch hides. The line that tells what would happen without it can then name the obstacle.
    // `delivery` stays unset in the other cases.
    if (report.decision.beneath == Verdict::pending) report.delivery = check_delivery(d);
    return report;
}

// The settings of the host's last Stop that this environment has otherwise, the home as
// resolved among them.
std::vector<SettingDifference> differences(const StopRecord& host, const Environment& here,
                                           const std::string& home) {
    std::vector<SettingDifference> out;
    const std::vector<Setting> mine = settings_of(here);
    // Settings are paired by name, and a name found on one side only is passed over, since there
    // is nothing to compare it with. The values are optional, so unset and empty count as
    // different. The result follows the order of the host's record.
    for (const Setting& theirs : host.settings) {
        for (const Setting& setting : mine) {
            if (setting.name == theirs.name && setting.value != theirs.value) {
                out.push_back({setting.name, theirs.value, setting.value});
            }
        }
    }
    // The home is compared as a resolved path, apart from the settings, so a home that came out
    // differently is reported even when the settings compared agree.
    if (host.home != home) out.push_back({"the home", host.home, home});
    return out;
}

}  // namespace

// Adds to the basic report the last Stop's record and, when that Stop had other settings, the
// verdict under them. Each early return leaves a complete report whose later fields keep their
// defaults, and the renderers take those as nothing to say.
StatusReport build_status(const Environment& env, const std::optional<std::string>& session,
                          std::optional<StatusInput> input, std::time_t now) {
    // `input` is copied here and not moved, because it is needed again for the host's report
    // below.
    StatusReport report = build_report(env, session, input);
    report.now = now;
    const std::string& home = report.decision.reads.home;
    if (home.empty()) return report;
    report.last_stop = read_stop_record(home);
    // Settings can be compared only with a record that was read in full; for any other state the
    // report carries just the state and its problem.
    if (report.last_stop.state != StopRecordState::ok) return report;
    const StopRecord& host = report.last_stop.record;
    report.differences = differences(host, env, home);
    if (report.differences.empty()) return report;
    // What a Stop of the same session decides with the host's settings, read in the same home.
    std::optional<std::string> host_session = report.session;
    // The session asked about comes first, and the recorded one only fills in when none was given.
    // The two verdicts are then about the same session whenever the reader chose one.
    if (!host_session && !host.session.empty()) host_session = host.session;
    std::optional<StatusInput> host_input = std::move(input);
    // build_report prefers the input's session to its argument, so the two are made to agree here;
    // an empty id lets the argument through.
    if (host_input) host_input->input.session_id = host_session.value_or("");
    // Uses build_report rather than build_status, so the second pass reads no record and cannot
    // lead to a third. Only its verdict and that verdict's line are kept.
    StatusReport as_host =
        build_report(environment_of(host.settings), host_session, std::move(host_input));
    report.host_verdict = as_host.decision.verdict;
    report.host_verdict_line = verdict_line(as_host);
    return report;
}

std::string verdict_line(const StatusReport& report) {
    return verdict_line(report.decision.verdict, report.decision, verdict_context(report),
                        report.env);
}

// Writes the report line by line, with the verdict first and the facts behind it after. The order
// counts: the early return for a missing home comes after the lines that do not need one and
// before those that do.
std::string render_status_text(const StatusReport& report) {
    const Decision& decision = report.decision;
    const Reads& d = decision.reads;
    const Environment& env = report.env;
    const VerdictContext context = verdict_context(report);
    // Each line holds text from outside brox (sessions, ids, paths), written printable so that
    // the verdict stays the first line and nothing reaches the terminal raw.
    std::string out;
    // Output goes through this lambda so that no line can skip `printable`. Text added to `out`
    // directly would reach the terminal unescaped.
    auto line = [&out](std::string_view text) {
        out += printable(text);
        out += '\n';
    };
    line(verdict_line(decision.verdict, decision, context, env));
    // The two differ when a guard or the off switch covers another verdict. With the notice off
    // over a pending one, the first line says off and this one says what would be announced.
    if (decision.verdict != decision.beneath) {
        line("without it: " + verdict_line(decision.beneath, decision, context, env));
    }
    if (report.host_verdict_line) {
        line(fmt::format("with the host's settings (its last Stop had other {}): {}",
                         setting_names(report.differences), *report.host_verdict_line));
    }
    // The problem is asked for first because d.installed is dereferenced in the other branch,
    // which counts on a version being there when no problem is reported.
    if (std::optional<std::string> problem = override_problem(env)) {
        line(fmt::format("installed: unknown ({})", *problem));
    } else {
        line(fmt::format("installed: {} ({})", d.installed->text(),
                         describe(installed_source(env))));
    }
    // What follows (the sentinel, the perches, the spool, the last Stop) lies in the home, so
    // without one the report ends here. The verdict line above has already given the reason.
    if (d.home.empty()) return out;
    line(fmt::format("home: {} ({})", d.home, home_source_name(env)));
    line(sentinel_line(report));
    line(input_line(report));
    line(fmt::format("session: {}",
                     report.session.value_or("none given (--session ID or --input FILE)")));

    const std::size_t perches = perch_count(report);
    // The perch lines are collected before any is written, because the heading above them states
    // how many there are.
    std::vector<std::string> shown;
    for (const PerchEntry& entry : report.perches) {
        if (listed(report, entry)) shown.push_back(perch_line(report, entry));
    }
    // With a session the heading gives two numbers, the perches found and those listed: of 5
    // perches where one names the session, it reads "5 in" the directory and "1 names the session
    // or could not be read". Without a session every perch counted is listed, and one number is
    // enough.
    if (report.session) {
        line(fmt::format("perches: {} in {}; {} {} the session or could not be read", perches,
                         broxery_dir(d.home), shown.size(), shown.size() == 1 ? "names" : "name"));
    } else {
        line(fmt::format("perches: {} in {}", perches, broxery_dir(d.home)));
    }
    for (const std::string& perch : shown) line(perch);
    // Present only when a notice is pending, openly or beneath a guard, since build_report checks
    // delivery in no other case.
    if (report.delivery) {
        line(fmt::format("delivery: spool {}{}", spool_state_key(report.delivery->spool.state),
                         report.delivery->problem.empty()
                             ? "; nothing stands in the way"
                             : "; blocked: " + report.delivery->problem));
    }
    line(echo_commune_line(decision));
    line(fmt::format("guards: BROX_ECHO_COMMUNE {}; ZUB_NO_VERSION_NOTICE {}",
                     variable_state(env.echo_commune, env.echo_commune_value),
                     variable_state(env.notice_off, env.notice_off_value)));
    line(changelog_line(report));
    for (const std::string& text : last_stop_lines(report)) line(text);
    return out;
}

namespace {

// A setting's value as the JSON gives it: null when unset, "" when set to nothing, which for
// BROX_ECHO_COMMUNE is not the same.
nlohmann::ordered_json setting_json(const std::optional<std::string>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// Gives null when there is no home to hold a record, a short object with path, state and problem
// when the record is missing or unusable, and the full object otherwise. A consumer must therefore
// look at "state" before it reads the later fields.
nlohmann::ordered_json last_stop_json(const StatusReport& report) {
    using json = nlohmann::ordered_json;
    if (report.decision.reads.home.empty()) return nullptr;
    const StopRecordRead& read = report.last_stop;
    json out = {{"path", stop_record_path(report.decision.reads.home)},
                {"state", stop_record_state_key(read.state)},
                {"problem", read.problem.empty() ? json(nullptr) : json(read.problem)}};
    if (read.state != StopRecordState::ok) return out;
    const StopRecord& host = read.record;
    // Starts as an explicit object because a default json value is null: a record without settings
    // then gives {} and keeps the field's type.
    json settings = json::object();
    for (const Setting& setting : host.settings) {
        settings[std::string(setting.name)] = setting_json(setting.value);
    }
    out["time"] = stop_time_text(host.time);
    // The raw difference in seconds, which is negative when the record's time lies ahead of this
    // machine's clock. The text report words that case instead.
    out["age_seconds"] = static_cast<long long>(report.now - host.time);
    out["brox"] = host.brox_version;
    out["session"] = host.session.empty() ? json(nullptr) : json(host.session);
    out["stop_hook_active"] = host.stop_hook_active;
    out["settings"] = std::move(settings);
    out["home"] = host.home;
    out["verdict"] = host.verdict;
    out["did"] = host.did;
    out["stderr"] = host.stderr_lines;
    return out;
}

}  // namespace

// Renders the report as one line of JSON with a line break after it. ordered_json keeps the fields
// in the order they are added here. A top-level field that does not apply is set to null rather
// than left out, so the same keys are there in each report.
std::string render_status_json(const StatusReport& report) {
    using json = nlohmann::ordered_json;
    const Decision& decision = report.decision;
    const Reads& d = decision.reads;
    const Environment& env = report.env;
    // Turns the empty string, which stands for "none" in the report's structs, into null. The text
    // is copied into the json value before the call returns, so a temporary such as the result of
    // value_or can be passed.
    auto text_or_null = [](std::string_view text) {
        return text.empty() ? json(nullptr) : json(text);
    };

    json out;
    out["verdict"] = verdict_key(decision.verdict);
    out["summary"] = verdict_line(report);
    // A braced list whose elements are all pairs led by a string becomes an object in this
    // library. An element of another shape would turn the whole list into an array.
    out["installed"] = {{"version", d.installed ? json(d.installed->text()) : json(nullptr)},
                        {"source", installed_source_key(installed_source(env))},
                        {"problem", text_or_null(override_problem(env).value_or(""))}};
    out["home"] = {{"path", text_or_null(d.home)},
                   {"source", home_source_name(env)},
                   {"problem", text_or_null(d.home_problem)}};
    out["sentinel"] = {
        {"path", text_or_null(d.sentinel_path)},
        {"state", sentinel_state_key(d.seen.state())},
        {"version", d.seen.version ? json(d.seen.version->text()) : json(nullptr)},
        {"error", d.seen.state() == SentinelState::unreadable  ? json(d.seen.file.describe())
                  : d.seen.state() == SentinelState::malformed ? json(why_malformed(d.seen))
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
    // Made an array from the start, so that a report without listed perches gives [] and not null.
    json listed_perches = json::array();
    for (const PerchEntry& entry : report.perches) {
        if (!listed(report, entry)) continue;
        // The fields taken from the record start as null and are filled in below if it could be
        // read, so a consumer can tell an unknown pid or mode from a known one.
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
            // Turns false on the not_running problem alone, whereas "usable" above requires that
            // there be no problem at all.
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
    out["guards"] = {{"BROX_ECHO_COMMUNE", env.echo_commune},
                     {"ZUB_NO_VERSION_NOTICE", env.notice_off}};
    // A notice implies that both the last seen and the installed version are known, which is what
    // allows the two dereferences here.
    if (decision.notice) {
        const ChangelogSummary& summary = decision.notice->summary;
        out["transition"] = {
            {"from", d.seen.version->text()},
            {"to", d.installed->text()},
            {"step_count", summary.step_count},
            {"from_date", summary.old_date},
            {"to_date", summary.new_date},
            {"changelog", text_or_null(report.changelog)},
            {"changelog_problem", text_or_null(decision.notice->changelog_problem)}};
    } else {
        out["transition"] = nullptr;
    }
    out["block"] = decision.notice ? json(decision.notice->block) : json(nullptr);
    if (d.home.empty()) {
        out["echo_commune"] = nullptr;
    } else {
        const EchoCommune plan = echo_commune_plan(decision);
        // The marker's path is derived from the perch, which some of the other plans lack, so it
        // is built only for the plan to start. In the other cases "marker" is null, and
        // "marker_exists" is false without a look at the disk.
        const bool has_marker = plan == EchoCommune::starts;
        const std::string marker = has_marker ? echo_commune_marker(*d.perch) : "";
        out["echo_commune"] = {{"plan", echo_commune_key(plan)},
                               {"marker", text_or_null(marker)},
                               {"marker_exists", has_marker && entry_exists(marker)}};
    }
    out["last_stop"] = last_stop_json(report);
    json host_differences = json::array();
    for (const SettingDifference& difference : report.differences) {
        host_differences.push_back({{"setting", difference.name},
                                    {"host", setting_json(difference.host)},
                                    {"here", setting_json(difference.here)}});
    }
    // An empty list of differences can mean equal settings or that no record could be compared;
    // the state under "last_stop" tells which. The verdict and the summary are null in both cases,
    // as the second report is built only when something differs.
    out["host"] = {
        {"differences", std::move(host_differences)},
        {"verdict", report.host_verdict ? json(verdict_key(*report.host_verdict)) : json(nullptr)},
        {"summary", report.host_verdict_line ? json(*report.host_verdict_line) : json(nullptr)}};
    // Perch ids and sessions come from other programs' files: invalid UTF-8 is replaced rather
    // than failing the report.
    return out.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace brox
