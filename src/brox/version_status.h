#pragma once

// `brox version-status`: explains what the next Stop would do about the version notice, and
// why. It reads what hook-idle reads and creates, changes and locks nothing.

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

namespace brox {

// The hook input a report is about, from --input.
struct StatusInput {
    std::string source;  // the file, or "standard input"
    HookInput input;
};

struct StatusReport {
    std::optional<std::string> session;  // --session, or the input's session
    std::optional<StatusInput> input;    // --input, if given
    Guard guard = Guard::none;
    Verdict verdict = Verdict::guarded;  // what a Stop in this environment does
    // The verdict with the guards and ZUB_NO_VERSION_NOTICE set aside, judged on the same
    // reads, so that a guarded or opted-out environment still shows what lies beneath.
    Verdict beneath = Verdict::guarded;
    Reads reads;
    std::vector<PerchEntry> perches;              // every perch directory, examined
    std::optional<Notice> notice;                 // when the sentinel is older than installed
    std::optional<DeliveryCheck> delivery;        // when the verdict beneath is pending
    std::string changelog;                        // CHANGELOG.md's path; empty without a root
    std::optional<std::string> override_problem;  // why ZUB_OVERRIDE_PKG_VERSION is not used
    std::string_view installed_source;            // "built in" or "ZUB_OVERRIDE_PKG_VERSION"
    std::string home_source;                      // "ZUB_HOME" or "$HOME/.zub"
    bool echo_commune = false;
    bool notice_off = false;
};

// A report on a Stop of `session`, or on a Stop with `input` (which names its own session).
StatusReport build_status(const Environment& env, const std::optional<std::string>& session,
                          std::optional<StatusInput> input = std::nullopt);

// The verdict, in one line: "pending: 1.10.5 -> 1.10.10 (5 releases); ...".
std::string verdict_line(const StatusReport& report);

// The verdict line followed by the details, one per line, ending in a line break.
std::string render_status_text(const StatusReport& report);

// The whole report as one compact JSON object with stable keys, ending in a line break.
std::string render_status_json(const StatusReport& report);

}  // namespace brox
