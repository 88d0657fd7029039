/*
 * Turns a StatusReport into two renderings of the same facts, lines for a reader and one JSON
 * object, built in a single pass. render() hands one Rendering to the section functions in turn,
 * and each adds its lines and its keys, so the order of the calls is the order of the output. The
 * verdict comes from the host's judgement when the report has one, while the sections on the
 * installation, home, sentinel and perches describe this environment. Without a home many sections
 * write no line but still write their JSON keys, so a consumer finds the same top-level keys
 * either way.
 */
#include "brox/words/status_text.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>

#include "brox/sys/printable.h"
#include "brox/words/block_text.h"
#include "brox/words/changelog_text.h"
#include "brox/words/problem_text.h"
#include "brox/words/verdict_text.h"

namespace brox {
namespace {

using json = nlohmann::ordered_json;

// Both renderings at once: each section of the report adds its lines and its JSON members
// side by side, so that the two say the same things in the same order.
class Rendering {
  public:
    // Each line holds text from outside brox (sessions, ids, paths), written printable so that
    // the verdict stays the first line and nothing reaches the terminal raw.
    void line(std::string_view text) {
        // The line end is added after printable() has run over the text, so it is not subject to
        // that conversion.
        text_ += printable(text);
        text_ += '\n';
    }
    // The first use of a key creates it and fixes its place, since ordered_json keeps insertion
    // order. A later assignment changes the value and leaves the place alone, which
    // verdict_section relies on for "beneath".
    json& operator[](const char* key) { return json_[key]; }

    const std::string& text() const { return text_; }
    // The arguments give a single line (indent -1) with UTF-8 left unescaped (false). With the
    // default strict handler, dump() would throw on the first invalid byte.
    std::string json_text() const {
        // Perch ids and sessions come from other programs' files: invalid UTF-8 is replaced
        // rather than failing the report.
        return json_.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    }

  private:
    std::string text_;
    json json_ = json::object();
};

// For fields where empty text means there is nothing to tell, so that a consumer tests for null
// alone. Where empty and absent differ, setting_json is the one to use.
json text_or_null(std::string_view text) {
    return text.empty() ? json(nullptr) : json(text);
}

// A setting's value as the JSON gives it: null when unset, "" when set to nothing, which for
// BROX_ECHO_COMMUNE is not the same.
json setting_json(const std::optional<std::string>& value) {
    return value ? json(*value) : json(nullptr);
}

// These are the reads of this environment, even when the first line speaks for the host. Sections
// that use them must not be taken as describing the host's Stop.
const Reads& reads_of(const StatusReport& report) {
    return report.here.decision.reads;
}

// The gate for most text lines: a section whose facts come from the home says nothing in the text
// without one.
bool has_home(const StatusReport& report) {
    return !reads_of(report).home.empty();
}

// Gathers what the wording of a verdict needs beyond the decision itself. It works from the one
// judgement it is given, so the host's and this environment's verdicts each get their own session,
// input and delivery problem.
VerdictContext verdict_context(const Judgement& judgement) {
    VerdictContext context;
    context.session = judgement.session;
    context.input_source = judgement.input_source;
    context.input_defect = judgement.input_defect;
    context.of_the_host = judgement.of_the_host;
    if (judgement.delivery) context.delivery_problem = delivery_problem_text(*judgement.delivery);
    for (const PerchEntry& entry : judgement.decision.perches) {
        // Only usable perches count as running sessions, and psyche siblings are left out even
        // when they are usable. The line below dereferences the record unchecked, so an entry with
        // PerchProblem::none must carry one.
        if (entry.problem != PerchProblem::none || entry.psyche_sibling) continue;
        context.running_sessions.push_back(entry.record->session_id);
    }
    return context;
}

// The views point into `differences`, which outlives the join, so the names are not copied first.
std::string setting_names(const std::vector<SettingDifference>& differences) {
    std::vector<std::string_view> names;
    names.reserve(differences.size());
    for (const SettingDifference& difference : differences) names.push_back(difference.name);
    return fmt::format("{}", fmt::join(names, ", "));
}

// "3 minutes ago": how long before `now` a Stop ran.
std::string age(std::time_t then, std::time_t now) {
    const long long seconds = static_cast<long long>(now - then);
    // A record from a clock that ran ahead gives a negative difference; without this test it would
    // read as "-5 seconds ago".
    if (seconds < 0) return "in the future, by this machine's clock";
    auto ago = [](long long n, std::string_view unit) {
        return fmt::format("{} {}{} ago", n, unit, n == 1 ? "" : "s");
    };
    constexpr long long minute = 60;
    constexpr long long hour = 60 * minute;
    constexpr long long day = 24 * hour;
    // A unit is used until two of the next one have passed, and the division drops the rest: 119
    // is "119 seconds ago", 120 and 179 are both "2 minutes ago", 7199 is "119 minutes ago" and
    // 7200 "2 hours ago". Hence the singular can only occur for one second.
    if (seconds < 2 * minute) return ago(seconds, "second");
    if (seconds < 2 * hour) return ago(seconds / minute, "minute");
    if (seconds < 2 * day) return ago(seconds / hour, "hour");
    return ago(seconds / day, "day");
}

// The {:?} format quotes and escapes the value, so a setting that is set to nothing shows as ""
// and stays distinct from unset.
std::string shown(const std::optional<std::string>& value) {
    return value ? fmt::format("{:?}", *value) : std::string("unset");
}

// The first line: what the next Stop of the session does. Where the host's last Stop had other
// settings, or a guard stopped it, the next Stop is the host's, judged with its settings.
const Judgement& next_stop(const StatusReport& report) {
    return report.host ? *report.host : report.here;
}

void verdict_section(const StatusReport& report, Rendering& out) {
    // Decision, context and environment must all come from the same judgement; mixing the host's
    // with this environment's would word one Stop with the facts of another.
    const Judgement& next = next_stop(report);
    const Decision& decision = next.decision;
    const VerdictContext context = verdict_context(next);
    const std::string line = verdict_line(decision.verdict, decision, context, next.env);
    out.line(line);
    out["verdict"] = traits(decision.verdict).key;
    out["summary"] = line;
    out["beneath"] = nullptr;  // in its place among the keys; beneath_section fills it
}

// Why the host's settings are judged apart: "its last Stop had other ZERIRA_PLUGIN_ROOT".
std::string host_reason(const StatusReport& report) {
    // Without a guard the reason is the list of differing settings. With one, the record of the
    // guarded Stop supplies the session and the age, so last_guarded must hold a record whenever
    // host_guarded is set.
    if (!report.host_guarded) {
        return fmt::format("its last Stop had other {}", setting_names(report.differences));
    }
    const GuardedStop& guarded = report.last_guarded.record;
    return fmt::format("its last Stop of session {}, {}, was stopped by BROX_ECHO_COMMUNE",
                       guarded.session.empty() ? "none" : guarded.session,
                       age(guarded.time, report.now));
}

// Where the host leads, the second line is a Stop in this environment, which version-status
// judges too: the same, or what it would do instead.
void host_section(const StatusReport& report, Rendering& out) {
    // The differences go to the JSON even when no host judgement exists. In that case "verdict",
    // "summary" and "here" are null and the text gets no line.
    json differences = json::array();
    for (const SettingDifference& difference : report.differences) {
        // Each inner pair starts with a string, so nlohmann reads the braces as an object and
        // appends that object to the array. A value of null here means unset, "" means set to
        // nothing.
        differences.push_back({{"setting", difference.name},
                               {"host", setting_json(difference.host)},
                               {"here", setting_json(difference.here)}});
    }
    json here = nullptr;
    std::optional<std::string> line;
    if (report.host) {
        line = verdict_line(*report.host);
        // Both lines come from the same wording function, so equal strings mean that the reader
        // would see no difference, and "the same" replaces a repeat of the first line.
        const std::string here_line = verdict_line(report.here);
        out.line(fmt::format(
            "that is the host's next Stop, judged with its settings ({}); a Stop in this "
            "environment: {}",
            host_reason(report), here_line == *line ? std::string("the same") : here_line));
        here = {{"verdict", traits(report.here.decision.verdict).key}, {"summary", here_line}};
    }
    out["host"] = {
        {"differences", std::move(differences)},
        {"guarded", report.host_guarded},
        {"verdict", report.host ? json(traits(report.host->decision.verdict).key) : json(nullptr)},
        {"summary", line ? json(*line) : json(nullptr)},
        {"here", std::move(here)}};
}

// What lies beneath a guard or the opt-out of the first line.
void beneath_section(const StatusReport& report, Rendering& out) {
    const Judgement& next = next_stop(report);
    const Decision& decision = next.decision;
    // Equal verdicts mean that nothing covers the first line. The null that verdict_section stored
    // under "beneath" then stays as the answer.
    if (decision.verdict == decision.beneath) return;
    // The decision, context and environment are those of the first line; only the verdict passed
    // in differs, so the two sentences can be compared directly.
    const std::string beneath =
        verdict_line(decision.beneath, decision, verdict_context(next), next.env);
    out.line((report.host ? "the host's next Stop without it: " : "without it: ") + beneath);
    out["beneath"] = {{"verdict", traits(decision.beneath).key}, {"summary", beneath}};
}

void installed_section(const StatusReport& report, Rendering& out) {
    const Reads& reads = reads_of(report);
    // Empty when the override is absent or fine, which becomes a null "problem" in the JSON. Where
    // no version is known, this text fills the brackets of the line instead of the source.
    const std::string mistake =
        reads.override_mistake ? override_mistake_text(*reads.override_mistake) : "";
    if (!reads.installed) {
        out.line(fmt::format("installed: unknown ({})", mistake));
    } else {
        out.line(fmt::format("installed: {} ({})", reads.installed->text(),
                             installed_source_text(reads.installed_source)));
    }
    out["installed"] = {
        {"version", reads.installed ? json(reads.installed->text()) : json(nullptr)},
        {"source", installed_source_key(reads.installed_source)},
        {"problem", text_or_null(mistake)}};
}

void home_section(const StatusReport& report, Rendering& out) {
    const Reads& reads = reads_of(report);
    if (has_home(report)) {
        out.line(fmt::format("home: {} ({})", reads.home, home_source_text(reads.home_source)));
    }
    // Written with or without a home: the path is null when there is none, and "problem" carries
    // the reason if one was recorded.
    out["home"] = {{"path", text_or_null(reads.home)},
                   {"source", home_source_text(reads.home_source)},
                   {"problem", reads.home_problem ? json(home_problem_text(*reads.home_problem))
                                                  : json(nullptr)}};
}

// What a Stop does with the sentinel, under the verdict it reaches.
std::string sentinel_fate(const Decision& decision) {
    const Reads& reads = decision.reads;
    // The switch has no default and lists the verdicts one by one, so that a compiler which checks
    // switches can point here when a verdict is added. The cases for first_install and pending
    // dereference reads.installed, so these verdicts require a known version.
    switch (decision.verdict) {
        case Verdict::guarded:
        case Verdict::off:
        case Verdict::unknown_version:
        case Verdict::up_to_date:
        case Verdict::downgrade:
            return "a Stop leaves it as it is";
        case Verdict::home_unusable:
        case Verdict::unreadable:
            return "a Stop leaves it as it is and says why on stderr";
        case Verdict::first_install:
            // A first install is also reached with a sentinel present, in a state other than
            // missing; then the Stop replaces it, and the wording follows the state that was read.
            return fmt::format(
                "a Stop {} it with {}, announcing nothing",
                reads.seen.state() == SentinelState::missing ? "creates" : "replaces",
                reads.installed->text());
        case Verdict::waiting:
            return "it stays until a Stop has a perch to announce into";
        // Leaves the switch for the return below it, the only verdict under which a Stop announces
        // and moves the sentinel.
        case Verdict::pending:
            break;
    }
    return "the announcing Stop moves it to " + reads.installed->text();
}

void sentinel_section(const StatusReport& report, Rendering& out) {
    const Reads& reads = reads_of(report);
    const Sentinel& seen = reads.seen;
    std::string state;
    // Stays null for a missing or a valid sentinel. The malformed and unreadable cases fill it and
    // then build the text from the same string, so both renderings give one reason.
    json error = nullptr;
    switch (seen.state()) {
        case SentinelState::missing:
            state = "missing";
            break;
        case SentinelState::malformed:
            error = sentinel_defect_text(seen);
            state = "malformed (" + error.get<std::string>() + ")";
            break;
        case SentinelState::unreadable:
            error = read_status_text(seen.file);
            state = "unreadable (" + error.get<std::string>() + ")";
            break;
        case SentinelState::valid:
            state = "names " + seen.version->text();
            break;
    }
    // Added to whichever state was found, since a link is a matter of the path and not of the
    // content. The JSON has no key for it.
    if (seen.linked) state += ", through a symlink that brox never writes through";
    if (has_home(report)) {
        // The fate follows this environment's verdict, not the host's, because the path and state
        // shown are the ones read here.
        out.line(fmt::format("sentinel: {}: {}; {}", reads.sentinel_path, state,
                             sentinel_fate(report.here.decision)));
    }
    out["sentinel"] = {{"path", text_or_null(reads.sentinel_path)},
                       {"state", sentinel_state_key(seen.state())},
                       {"version", seen.version ? json(seen.version->text()) : json(nullptr)},
                       {"error", std::move(error)}};
}

void input_section(const StatusReport& report, Rendering& out) {
    // No input at all makes the whole "input" member null. An input that was given but has a
    // defect is an object whose "problem" is filled, so the two cases can be told apart.
    if (!report.input) {
        if (has_home(report)) {
            out.line(
                "input: none given (--input FILE); a Stop whose input has stop_hook_active "
                "true, or is not one JSON object, announces nothing");
        }
        out["input"] = nullptr;
        return;
    }
    const HookInput& input = report.input->input;
    if (has_home(report)) {
        if (!input.defect.empty()) {
            out.line(
                fmt::format("input: {}: {}, so a Stop with it has no session and announces nothing",
                            report.input->source, input.defect));
        } else {
            std::string line =
                fmt::format("input: {}: session {}, stop_hook_active {}", report.input->source,
                            input.session_id.empty() ? "none" : input.session_id,
                            input.stop_hook_active ? "true" : "false");
            // An ordinary value gives empty text and adds nothing. Otherwise the remark goes in
            // brackets behind the true or false that brox took the value for.
            if (std::string odd = odd_stop_hook_active(input); !odd.empty()) {
                line += " (" + odd + ")";
            }
            out.line(line);
        }
    }
    out["input"] = {{"source", report.input->source},
                    {"session", text_or_null(input.session_id)},
                    {"stop_hook_active", input.stop_hook_active},
                    {"problem", text_or_null(input.defect)}};
}

void session_section(const StatusReport& report, Rendering& out) {
    const std::optional<std::string>& session = report.here.session;
    if (has_home(report)) {
        // The fallback text is for the reader alone; the JSON says null, so a consumer never meets
        // the hint in place of an id.
        out.line(fmt::format("session: {}",
                             session.value_or("none given (--session ID or --input FILE)")));
    }
    out["session"] = session ? json(*session) : json(nullptr);
}

// The perches a reader needs to see: with a session, those whose record names it and those
// whose record could not be read (it might); without one, every perch.
bool listed(const Judgement& here, const PerchEntry& entry) {
    if (entry.psyche_sibling) return false;
    // With session A given, a perch whose record names B is dropped, one that names A is kept, and
    // one without a record is kept because it cannot be ruled out. Without a session the first
    // test already lets the entry through.
    return !here.session || !entry.record || entry.record->session_id == *here.session;
}

std::string perch_line(const Reads& reads, const PerchEntry& entry) {
    // The two leading spaces set the entry under the "perches:" line.
    std::string line = "  " + entry.id;
    if (entry.record) {
        line += fmt::format(": session {}, pid {}{}", entry.record->session_id, entry.record->pid,
                            entry.record->mode == PerchMode::live ? ", mode live" : "");
    }
    // The chosen perch is tested first, since it would otherwise be described as merely ready. An
    // entry that is neither chosen nor free of problems gets its reason.
    if (reads.perch && reads.perch->id == entry.id) {
        line += " — the session's perch";
    } else if (entry.problem == PerchProblem::none) {
        line += " — ready, pid running";
    } else {
        line += " — passed over: " + perch_entry_text(entry);
    }
    return line;
}

void perches_section(const StatusReport& report, Rendering& out) {
    const Judgement& here = report.here;
    const Reads& reads = reads_of(report);
    // `scanned` counts each perch that is no psyche sibling, before listed() narrows the choice.
    // With five perches, one naming the session and one unreadable, the line reads "5 in ...; 2
    // name the session or could not be read".
    std::size_t scanned = 0;
    // The lines are held back because the heading above them needs both counts, which are known
    // only after the loop.
    std::vector<std::string> lines;
    json listed_perches = json::array();
    for (const PerchEntry& entry : here.decision.perches) {
        if (!entry.psyche_sibling) ++scanned;
        if (!listed(here, entry)) continue;
        lines.push_back(perch_line(reads, entry));
        // The fields that come from the record start as null, so each listed perch has the same
        // keys in the same order. They are filled below only when a record was read.
        json item = {
            {"id", entry.id},
            {"session", nullptr},
            {"pid", nullptr},
            {"live", nullptr},
            {"running", nullptr},
            {"usable", entry.problem == PerchProblem::none},
            {"problem",
             entry.problem == PerchProblem::none ? json(nullptr) : json(perch_entry_text(entry))}};
        if (entry.record) {
            item["session"] = entry.record->session_id;
            item["pid"] = entry.record->pid;
            item["live"] = entry.record->mode == PerchMode::live;
            item["running"] = entry.running;
        }
        listed_perches.push_back(std::move(item));
    }
    if (has_home(report)) {
        const std::string broxery = broxery_dir(reads.home);
        // Names the directory, and says so when it could not be listed, so that a count of 0 is
        // not mistaken for an empty one.
        const std::string listing = broxery_listing_text(broxery, here.decision.broxery_error);
        if (here.session) {
            out.line(fmt::format("perches: {} in {}; {} {} the session or could not be read",
                                 scanned, listing, lines.size(),
                                 lines.size() == 1 ? "names" : "name"));
        } else {
            out.line(fmt::format("perches: {} in {}", scanned, listing));
        }
        for (const std::string& line : lines) out.line(line);
    }
    // The id of the perch chosen for the session, or null; the matching entry in "listed" has the
    // same id.
    out["perch"] = reads.perch ? json(reads.perch->id) : json(nullptr);
    // An error of 0 means that the directory was listed, which makes "problem" null. Otherwise it
    // holds the same sentence that the text line uses.
    out["perches"] = {{"scanned", scanned},
                      {"problem", here.decision.broxery_error == 0
                                      ? json(nullptr)
                                      : json(broxery_listing_text(broxery_dir(reads.home),
                                                                  here.decision.broxery_error))},
                      {"listed", std::move(listed_perches)}};
}

void delivery_section(const StatusReport& report, Rendering& out) {
    const std::optional<DeliveryCheck>& delivery = report.here.delivery;
    // No check was made, which is not the same as a check that found nothing: the member is null
    // and no line is written.
    if (!delivery) {
        out["delivery"] = nullptr;
        return;
    }
    // Empty text stands for a delivery that nothing blocks. The spool's state is shown in both
    // cases, so the reader sees what the judgement rests on.
    const std::string problem = delivery_problem_text(*delivery);
    out.line(
        fmt::format("delivery: spool {}{}", spool_state_key(delivery->spool.state),
                    problem.empty() ? "; nothing stands in the way" : "; blocked: " + problem));
    out["delivery"] = {{"spool", spool_state_key(delivery->spool.state)},
                       {"problem", text_or_null(problem)}};
}

void echo_commune_section(const StatusReport& report, Rendering& out) {
    if (!has_home(report)) {
        out["echo_commune"] = nullptr;
        return;
    }
    const Decision& decision = report.here.decision;
    out.line(echo_commune_line(decision));
    const EchoCommune plan = decision.echo_commune;
    // The marker's path is given for a plan that starts as well as for one that has started, and
    // marker_exists tells them apart. Both plans need a perch, because its path is derived from
    // reads.perch, which is dereferenced here.
    const bool has_marker = plan == EchoCommune::starts || plan == EchoCommune::started_already;
    out["echo_commune"] = {
        {"plan", echo_commune_key(plan)},
        {"marker", has_marker ? json(echo_commune_marker(*decision.reads.perch)) : json(nullptr)},
        {"marker_exists", plan == EchoCommune::started_already}};
}

void guards_section(const StatusReport& report, Rendering& out) {
    const Environment& env = report.here.env;
    if (has_home(report)) {
        out.line(fmt::format("guards: BROX_ECHO_COMMUNE {}; ZUB_NO_VERSION_NOTICE {}",
                             variable_state(env.echo_commune), variable_state(env.notice_off)));
    }
    // The JSON says only whether each variable is set. One that is set to nothing still counts as
    // true; the text line describes its state through variable_state.
    out["guards"] = {{"BROX_ECHO_COMMUNE", env.echo_commune.has_value()},
                     {"ZUB_NO_VERSION_NOTICE", env.notice_off.has_value()}};
}

void changelog_section(const StatusReport& report, Rendering& out) {
    const Reads& reads = reads_of(report);
    const std::optional<Notice>& notice = report.here.decision.notice;
    // Without a notice there is no pair of versions to compare, so the changelog was not consulted
    // and both "transition" and "block" are null.
    if (!notice) {
        if (has_home(report)) {
            out.line(fmt::format(
                "changelog: {}; read only when a newer version is installed",
                report.changelog.empty() ? "ZERIRA_PLUGIN_ROOT is not set" : report.changelog));
        }
        out["transition"] = nullptr;
        out["block"] = nullptr;
        return;
    }
    const ChangelogSummary& summary = notice->summary;
    // A notice implies that the sentinel named a version and that the installed one is known; both
    // are dereferenced here without a test, so a decision must not carry a notice otherwise.
    const std::string& old_text = reads.seen.version->text();
    const std::string& new_text = reads.installed->text();
    const std::string shortfall =
        changelog_shortfall_text(summary, *reads.seen.version, *reads.installed);
    // A shortfall replaces the detailed line, which would otherwise show counts and dates that the
    // changelog could not fully supply. The JSON keeps those fields and puts the reason beside
    // them in "changelog_problem".
    if (!shortfall.empty()) {
        out.line("changelog: " + shortfall);
    } else {
        // The older version is outside the count and the newer one inside it: from 1.2.0 to 1.4.0
        // with one release between them, the releases are 1.3.0 and 1.4.0.
        out.line(fmt::format("changelog: {}: {} after {} up to {}; {} dated {}, {} dated {}",
                             report.changelog, releases(summary.step_count), old_text, new_text,
                             old_text, summary.old_entry.date, new_text, summary.new_entry.date));
    }
    out["transition"] = {{"from", old_text},
                         {"to", new_text},
                         {"step_count", summary.step_count},
                         {"from_date", summary.old_entry.date},
                         {"to_date", summary.new_entry.date},
                         {"changelog", text_or_null(report.changelog)},
                         {"changelog_problem", text_or_null(shortfall)}};
    out["block"] = block_text(*notice);
}

// A record's file as the JSON gives it: its path, state and problem; where it is no record brox
// can read, a line of `label` says so.
json record_file(const RecordFile& read, std::string_view label, Rendering& out) {
    const std::string problem = stop_record_problem_text(read);
    // The line is written at once, before the caller adds its own. A missing record has no problem
    // text and so gives no line here; the caller decides whether to mention it.
    if (!problem.empty()) out.line(fmt::format("{}: {} {}", label, read.path, problem));
    return {{"path", read.path},
            {"state", stop_record_state_key(read.state)},
            {"problem", text_or_null(problem)}};
}

void last_stop_section(const StatusReport& report, Rendering& out) {
    if (!has_home(report)) {
        out["last_stop"] = nullptr;
        return;
    }
    const StopRecordRead& read = report.last_stop;
    json record = record_file(read, "last Stop", out);
    // Only the missing state needs a line, because record_file has already written one for a file
    // that is there but cannot be used.
    if (read.state == StopRecordState::missing) {
        out.line(fmt::format(
            "last Stop: none recorded in {}; a Stop records itself when it decides something from "
            "the host's setup or meets something in the way",
            read.path));
    }
    // From here on read.record is used, so every other state must leave first. The JSON then holds
    // just the path, state and problem.
    if (read.state != StopRecordState::ok) {
        out["last_stop"] = std::move(record);
        return;
    }
    const StopRecord& host = read.record;
    out.line(fmt::format("last Stop: {} ({}), brox {}, installed {}, session {}: {}: {}",
                         stop_time_text(host.time), age(host.time, report.now), host.brox_version,
                         host.installed.value_or("unknown"),
                         host.session.empty() ? "none" : host.session, host.verdict, host.did));
    // What the host's Stop wrote to stderr is repeated under its line, as it would have been seen
    // there; line() makes it printable again for this terminal.
    for (const std::string& said : host.stderr_lines) out.line("  it said: " + said);
    // An empty list of differences is stated outright, so that silence is not read as settings
    // that were never compared.
    if (report.differences.empty()) out.line("  settings: as here");
    for (const SettingDifference& difference : report.differences) {
        out.line(fmt::format("  {}: the host's Stop had {}, here {}", difference.name,
                             shown(difference.host), shown(difference.here)));
    }
    // All recorded settings go in, not only those that differ, in the order of the record and with
    // null for one that was unset.
    json settings = json::object();
    for (const Setting& setting : host.settings) {
        settings[std::string(setting.name)] = setting_json(setting.value);
    }
    record["time"] = stop_time_text(host.time);
    // The plain difference in seconds, which can be negative where the text says "in the future,
    // by this machine's clock".
    record["age_seconds"] = static_cast<long long>(report.now - host.time);
    record["brox"] = host.brox_version;
    record["session"] = host.session.empty() ? json(nullptr) : json(host.session);
    record["stop_hook_active"] = host.stop_hook_active;
    record["settings"] = std::move(settings);
    record["home"] = host.home;
    record["installed"] = host.installed ? json(*host.installed) : json(nullptr);
    record["verdict"] = host.verdict;
    record["did"] = host.did;
    record["stderr"] = host.stderr_lines;
    // Null when the record names no spool. delivered_block takes the presence of this path as the
    // sign that a block went out.
    record["spool"] = host.spool ? json(*host.spool) : json(nullptr);
    out["last_stop"] = std::move(record);
}

void last_guarded_stop_section(const StatusReport& report, Rendering& out) {
    if (!has_home(report)) {
        out["last_guarded_stop"] = nullptr;
        return;
    }
    const GuardedStopRead& read = report.last_guarded;
    json record = record_file(read, "last guarded Stop", out);
    // A missing record adds no line at all here, unlike in last_stop_section: no guarded Stop is
    // nothing unusual, and the JSON's "state" still tells it.
    if (read.state != StopRecordState::ok) {
        out["last_guarded_stop"] = std::move(record);
        return;
    }
    const GuardedStop& guarded = read.record;
    // The value of BROX_ECHO_COMMUNE is described through variable_state, while that of another
    // guard is printed as recorded. The JSON below has the raw value in both cases.
    out.line(fmt::format(
        "last guarded Stop: {} ({}), brox {}, session {}: {} was {}, so it looked "
        "at nothing",
        stop_time_text(guarded.time), age(guarded.time, report.now), guarded.brox_version,
        guarded.session.empty() ? "none" : guarded.session, guarded.guard,
        guarded.guard == "BROX_ECHO_COMMUNE" ? variable_state(guarded.value) : guarded.value));
    record["time"] = stop_time_text(guarded.time);
    record["age_seconds"] = static_cast<long long>(report.now - guarded.time);
    record["brox"] = guarded.brox_version;
    record["session"] = guarded.session.empty() ? json(nullptr) : json(guarded.session);
    record["guard"] = guarded.guard;
    record["value"] = guarded.value;
    out["last_guarded_stop"] = std::move(record);
}

Rendering render(const StatusReport& report) {
    Rendering out;
    // This must come first: it writes the first line and creates "beneath" as null. The later
    // beneath_section then fills it in place, so the order of the two calls below affects the
    // lines and not the keys.
    verdict_section(report, out);
    if (report.host) {
        // The second line is a Stop in this environment; the JSON keeps its keys' order.
        host_section(report, out);
        beneath_section(report, out);
    } else {
        beneath_section(report, out);
        host_section(report, out);
    }
    installed_section(report, out);
    home_section(report, out);
    sentinel_section(report, out);
    input_section(report, out);
    session_section(report, out);
    perches_section(report, out);
    delivery_section(report, out);
    echo_commune_section(report, out);
    guards_section(report, out);
    changelog_section(report, out);
    last_stop_section(report, out);
    last_guarded_stop_section(report, out);
    return out;
}

// `path` as one word of a shell's command line: quoted where it holds anything but letters,
// digits and / . _ -.
std::string shell_word(std::string_view path) {
    // One byte outside the list is enough to quote the whole path: /tmp/a.db stays as it is, while
    // /tmp/my spool becomes '/tmp/my spool'.
    if (path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-"
                               "+") == std::string_view::npos) {
        return std::string(path);
    }
    std::string word = "'";
    for (const char c : path) {
        if (c == '\'') {
            // A single quote cannot stand inside single quotes, so the quoting ends, an escaped
            // quote follows and the quoting starts again.
            word += "'\\''";
        } else {
            word += c;
        }
    }
    return word + "'";
}

}  // namespace

// The verdict of one judgement with its own context and environment. host_section calls it for
// both judgements, which is what makes their sentences comparable.
std::string verdict_line(const Judgement& judgement) {
    return verdict_line(judgement.decision.verdict, judgement.decision, verdict_context(judgement),
                        judgement.env);
}

// A heading for a block that comes from the host's judgement. It takes its reason from
// host_reason, so the report must hold either differing settings or the guarded record.
std::string block_of_the_host(const StatusReport& report) {
    return fmt::format(
        "the block of the host's next Stop, judged with its settings ({}), not with this "
        "environment's",
        host_reason(report));
}

std::string delivered_block(const StatusReport& report) {
    const Reads& reads = reads_of(report);
    const StopRecord& last = report.last_stop.record;
    // Empty unless the last Stop recorded a spool, the version it saw is the one installed here,
    // and the next Stop has nothing left to do. A record for 1.3.0 with 1.4.0 installed gives
    // nothing. An unset last.installed compares unequal to any text, so the dereference in the
    // message below is reached only with a value.
    if (report.last_stop.state != StopRecordState::ok || !last.spool || !reads.installed ||
        last.installed != reads.installed->text() ||
        next_stop(report).decision.verdict != Verdict::up_to_date) {
        return {};
    }
    // The spool appears twice: plainly for the reader, and through shell_word in the command so
    // that a path with spaces remains one argument. The query sorts by descending id and takes one
    // row, which is the latest such message.
    return fmt::format(
        "the block for {} was delivered at {} ({}) into {}; read it with: sqlite3 {} \"SELECT body "
        "FROM messages WHERE from_id = 'version-change' ORDER BY id DESC LIMIT 1\"",
        *last.installed, stop_time_text(last.time), age(last.time, report.now), *last.spool,
        shell_word(*last.spool));
}

std::string render_status_text(const StatusReport& report) {
    // text() refers into a temporary Rendering. Returning by value copies the string before that
    // temporary is destroyed, so the return type must not become a reference.
    return render(report).text();
}

std::string render_status_json(const StatusReport& report) {
    // Runs the same full pass as render_status_text and keeps the other half, so the two agree
    // whenever they are given the same report.
    return render(report).json_text();
}

}  // namespace brox
