/*
 * Builds a status report by judging what a Stop would decide in the current environment and, where
 * the last recorded Stop ran with other settings, judging again with those. The home found by the
 * first judgement locates the record, so that judgement has to come first. The second is made only
 * when the record reads as ok and at least one difference was found; otherwise the report is
 * returned early without it.
 */
#include "brox/status_report.h"

namespace brox {
namespace {

Judgement judge_stop(const Environment& env, const std::optional<std::string>& session,
                     const std::optional<StatusInput>& input) {
    Judgement judgement;
    judgement.env = env;
    judgement.session = session;
    HookInput stop = input ? input->input : HookInput{};
    if (input) judgement.input_source = input->source;
    // Replaces whatever session the input carried, so the caller's choice of session decides; none
    // becomes the empty string.
    stop.session_id = session.value_or("");
    judgement.decision = decide(stop, env, Look::report);
    // Delivery is checked only for a pending verdict, using what the decision has already read.
    if (judgement.decision.beneath == Verdict::pending) {
        judgement.delivery = check_delivery(judgement.decision.reads);
    }
    return judgement;
}

// The settings of the host's last Stop that this environment has otherwise, the home as
// resolved among them.
std::vector<SettingDifference> differences(const StopRecord& host, const Environment& here,
                                           const std::string& home) {
    std::vector<SettingDifference> out;
    const std::vector<Setting> mine = settings_of(here);
    for (const Setting& theirs : host.settings) {
        for (const Setting& setting : mine) {
            // An unset value and an empty one count as different. A name found on one side only is
            // passed over.
            if (setting.name == theirs.name && setting.value != theirs.value) {
                out.push_back({setting.name, theirs.value, setting.value});
            }
        }
    }
    if (host.home != home) out.push_back({"the home", host.home, home});
    return out;
}

}  // namespace

StatusReport build_status(const Environment& env, const std::optional<std::string>& session,
                          std::optional<StatusInput> input, std::time_t now) {
    StatusReport report;
    report.now = now;
    std::optional<std::string> asked = session;
    // A session named in the input takes precedence over the one passed as an argument.
    if (input && !input->input.session_id.empty()) asked = input->input.session_id;
    report.here = judge_stop(env, asked, input);
    // Moved only after `judge_stop` has used it; from here on the input is read from the report.
    report.input = std::move(input);
    if (std::optional<std::string> root = plugin_root(env)) {
        report.changelog = changelog_path(*root);
    }
    // A reference into `report.here`, which must therefore not be reassigned while `home` is in
    // use.
    const std::string& home = report.here.decision.reads.home;
    if (home.empty()) return report;
    report.last_stop = read_stop_record(home);
    if (report.last_stop.state != StopRecordState::ok) return report;
    const StopRecord& host = report.last_stop.record;
    report.differences = differences(host, env, home);
    if (report.differences.empty()) return report;
    // What a Stop of the same session decides with the host's settings, read in the same home;
    // without a session asked about, the session of the host's last Stop.
    std::optional<std::string> host_session = asked;
    // With no session asked about and "abc" in the record, the first judgement ran with an empty
    // session and this one runs with "abc".
    if (!host_session && !host.session.empty()) host_session = host.session;
    // A copy, so that changing the session leaves the input shown in the report as it was given.
    std::optional<StatusInput> host_input = report.input;
    if (host_input) host_input->input.session_id = host_session.value_or("");
    report.host = judge_stop(environment_of(host.settings), host_session, host_input);
    return report;
}

}  // namespace brox
