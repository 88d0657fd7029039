/*
 * Judges a Stop once with the caller's environment and, when the host's recorded settings differ
 * or a guard stopped the host, a second time with the host's. build_status settles the session,
 * judges it, reads the two records from the home that judgement found, and compares settings. Both
 * judgements go through judge_stop, so they are made the same way and can be set side by side.
 * Without a home it returns early, with no records and no second judgement.
 */
#include "brox/decision/status_report.h"

#include "brox/sys/semver.h"

namespace brox {
namespace {

Judgement judge_stop(const Environment& env, const std::optional<std::string>& session,
                     const std::optional<StatusInput>& input) {
    Judgement judgement;
    judgement.env = env;
    judgement.session = session;
    HookInput stop = input ? input->input : HookInput{};
    if (input) {
        judgement.input_source = input->source;
        judgement.input_defect = input->input.defect;
    }
    // The caller's session replaces the id inside the input, so what decide sees agrees with
    // judgement.session; with no session the id is empty.
    stop.session_id = session.value_or("");
    judgement.decision = decide(stop, env, Look::report);
    // check_delivery requires the session's perch, which a pending verdict implies. Testing
    // beneath rather than the verdict itself keeps the check running when a guard or the opt-out
    // lies on top.
    if (judgement.decision.beneath == Verdict::pending) {
        judgement.delivery = check_delivery(judgement.decision.reads);
    }
    return judgement;
}

// An unset override counts as known because the built-in version then applies; one that does not
// parse counts as unknown.
bool installed_known(const std::optional<std::string>& override_version) {
    return !override_version || Version::parse(*override_version).has_value();
}

// The settings of the host's last Stop that this environment has otherwise, the home as
// resolved among them.
std::vector<SettingDifference> differences(const StopRecord& host, const Environment& here,
                                           const std::string& home) {
    std::vector<SettingDifference> out;
    const std::vector<Setting> mine = settings_of(here);
    for (const Setting& theirs : host.settings) {
        for (const Setting& setting : mine) {
            // Settings pair up by name, so a name listed on only one side yields no difference.
            if (setting.name != theirs.name || setting.value == theirs.value) continue;
            // Overrides of 1.2.0 and 1.3.0 are skipped here, as is one of them against an unset
            // override; 1.2.0 against "abc" is reported.
            if (setting.name == "ZUB_OVERRIDE_PKG_VERSION" && installed_known(setting.value) &&
                installed_known(theirs.value)) {
                continue;
            }
            out.push_back({setting.name, theirs.value, setting.value});
        }
    }
    if (host.home != home) out.push_back({"the home", host.home, home});
    return out;
}

// The environment of the host's next Stop: its last Stop's settings, but the installed
// version of this one, which an upgrade since then moved on.
Environment host_environment(const StopRecord& host, const Environment& here) {
    Environment env = environment_of(host.settings);
    // A host override that does not parse is kept, so the second judgement still meets the unknown
    // version. When both are known and this environment has no override, the host's is cleared.
    if (installed_known(env.override_version) && installed_known(here.override_version)) {
        env.override_version = here.override_version;
    }
    return env;
}

}  // namespace

StatusReport build_status(const Environment& env, const std::optional<std::string>& session,
                          std::optional<StatusInput> input, std::time_t now) {
    StatusReport report;
    report.now = now;
    std::optional<std::string> asked = session;
    if (input && !input->input.session_id.empty()) asked = input->input.session_id;
    report.here = judge_stop(env, asked, input);
    // Moved only after judge_stop has read it; from here on the input is reached through
    // report.input.
    report.input = std::move(input);
    if (std::optional<std::string> root = plugin_root(env)) {
        report.changelog = changelog_path(*root);
    }
    const std::string& home = report.here.decision.reads.home;
    if (home.empty()) return report;
    report.last_stop = read_stop_record(home);
    report.last_guarded = read_guarded_stop(home);
    const bool recorded = report.last_stop.state == StopRecordState::ok;
    const StopRecord& host = report.last_stop.record;
    if (recorded) report.differences = differences(host, env, home);
    // Without a session asked about, the session of the host's last Stop.
    std::optional<std::string> host_session = asked;
    if (!host_session && recorded && !host.session.empty()) host_session = host.session;
    const GuardedStop& guarded = report.last_guarded.record;
    // A guard set in this environment too needs no second judgement to show it. Equal times count
    // as guarded last: a guard at 100 holds against a Stop at 100, but one at 99 has been
    // superseded.
    report.host_guarded = report.last_guarded.state == StopRecordState::ok &&
                          guarded.guard == "BROX_ECHO_COMMUNE" && !env.echo_commune &&
                          host_session.value_or("") == guarded.session &&
                          (!recorded || guarded.time >= host.time);
    if (report.differences.empty() && !report.host_guarded) return report;
    // What a Stop of the same session decides with the host's settings, read in the same home.
    Environment host_env = recorded ? host_environment(host, env) : env;
    if (report.host_guarded) host_env.echo_commune = guarded.value;
    std::optional<StatusInput> host_input = report.input;
    if (host_input) host_input->input.session_id = host_session.value_or("");
    report.host = judge_stop(host_env, host_session, host_input);
    report.host->of_the_host = true;
    return report;
}

}  // namespace brox
