#pragma once

// `brox version-status`: explains what the next Stop would do about the version notice, and
// why. It reads what hook-idle reads and creates, changes and locks nothing.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brox/decision.h"
#include "brox/delivery_check.h"
#include "brox/environment.h"
#include "brox/hook_input.h"
#include "brox/notice.h"
#include "brox/perch.h"
#include "brox/stop_record.h"

namespace brox {

// The hook input a report is about, from --input.
struct StatusInput {
    std::string source;  // the file, or "standard input"
    HookInput input;
};

// A setting the host's last Stop had otherwise than this environment has it.
struct SettingDifference {
    std::string_view name;
    std::optional<std::string> host;  // nothing: unset
    std::optional<std::string> here;
};

struct StatusReport {
    std::time_t now = 0;
    std::optional<std::string> session;  // --session, or the input's session
    std::optional<StatusInput> input;    // --input, if given
    // What a Stop of the session decides, looked at in full: the verdict, and beneath a guard or
    // the opt-out what a Stop would do without it; the notice whenever the sentinel is older.
    Decision decision;
    std::vector<PerchEntry> perches;        // every perch directory, examined
    std::optional<DeliveryCheck> delivery;  // when the verdict beneath is pending
    std::string changelog;                  // CHANGELOG.md's path; empty without a root
    Environment env;                        // the environment the report was made in
    // The record of the last Stop that did something or met something in the way, in the home.
    StopRecordRead last_stop;
    // The settings the host's last Stop had where this environment's differ.
    std::vector<SettingDifference> differences;
    // Where they differ: the verdict a Stop of the session would reach with the host's settings.
    std::optional<std::string> host_verdict_line;
    std::optional<Verdict> host_verdict;
};

// A report on a Stop of `session`, or on a Stop with `input` (which names its own session), made
// at `now`.
StatusReport build_status(const Environment& env, const std::optional<std::string>& session,
                          std::optional<StatusInput> input = std::nullopt,
                          std::time_t now = std::time(nullptr));

// The verdict, in one line: "pending: 1.10.5 -> 1.10.10 (5 releases); ...".
std::string verdict_line(const StatusReport& report);

// The verdict line followed by the details, one per line, ending in a line break.
std::string render_status_text(const StatusReport& report);

// The whole report as one compact JSON object with stable keys, ending in a line break.
std::string render_status_json(const StatusReport& report);

}  // namespace brox
