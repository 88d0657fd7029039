#pragma once

// What version-status reports, gathered once and rendered by status_text: a Stop of the session
// judged in this environment and, where the host's last Stop had other settings, with the
// host's; the record of that Stop; what would stop a delivery. Gathering it creates, changes
// and locks nothing.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brox/decision/decision.h"
#include "brox/decision/delivery_check.h"
#include "brox/home/environment.h"
#include "brox/home/hook_input.h"
#include "brox/home/stop_record.h"

namespace brox {

// The hook input a report is about, from --input.
struct StatusInput {
    std::string source;  // the file, or "standard input"
    HookInput input;
};

// A Stop of the session, judged in one environment.
struct Judgement {
    Environment env;
    std::optional<std::string> session;  // --session, the input's session, or the host's
    std::string input_source;            // where the hook input came from; empty: none given
    std::string input_defect;            // why that input is no JSON object; empty if it is one
    // Looked at in full: the verdict, and beneath a guard or the opt-out what a Stop would do
    // without it; every perch; the notice whenever the sentinel is older.
    Decision decision;
    std::optional<DeliveryCheck> delivery;  // when the verdict beneath is pending
    bool of_the_host = false;               // judged with the settings of the host's last Stop
};

// A setting the host's last Stop had otherwise than this environment has it.
struct SettingDifference {
    std::string_view name;
    std::optional<std::string> host;  // nothing: unset
    std::optional<std::string> here;
};

struct StatusReport {
    std::time_t now = 0;
    Judgement here;
    std::optional<StatusInput> input;  // --input, if given
    std::string changelog;             // CHANGELOG.md's path; empty without a plugin root
    // The record of the last Stop that did something or met something in the way, in the home.
    StopRecordRead last_stop;
    // The last Stop that a guard stopped before it looked at anything.
    GuardedStopRead last_guarded;
    // The settings the host's last Stop had where this environment's differ. The installed
    // version moving on is the upgrade itself, not a difference of setup: the override counts
    // only where it leaves the installed version unknown.
    std::vector<SettingDifference> differences;
    // BROX_ECHO_COMMUNE stopped the host's last Stop of the session, after its last Stop that
    // decided anything: set host-wide, it stops the next one too.
    bool host_guarded = false;
    // Where the settings differ, or a guard stopped the host's last Stop of the session: a Stop
    // of the session with the host's settings.
    std::optional<Judgement> host;
};

// A report on a Stop of `session`, or on a Stop with `input` (which names its own session), made
// at `now`.
StatusReport build_status(const Environment& env, const std::optional<std::string>& session,
                          std::optional<StatusInput> input = std::nullopt,
                          std::time_t now = std::time(nullptr));

}  // namespace brox
