#pragma once

// `brox version-status`: explains what the next Stop would do about the version notice, and
// why. It reads what hook-idle reads and creates, changes and locks nothing.

#include <optional>
#include <string>
#include <vector>

#include "brox/changelog.h"
#include "brox/decision.h"
#include "brox/environment.h"
#include "brox/perch.h"

namespace brox {

struct StatusReport {
    std::optional<std::string> session;  // --session, if given
    Verdict verdict = Verdict::guarded;  // what a Stop in this environment does
    // The decision with BROX_ECHO_COMMUNE and ZUB_NO_VERSION_NOTICE set aside, so that a guarded
    // or opted-out environment still shows what lies beneath; the same decision otherwise.
    Decision decision;
    std::vector<PerchEntry> perches;              // every perch directory, examined
    std::optional<ChangelogSummary> summary;      // when the sentinel is older than installed
    std::string changelog;                        // CHANGELOG.md's path; empty without a root
    std::string block;                            // the block a Stop would enqueue, or empty
    std::optional<std::string> ignored_override;  // why ZUB_OVERRIDE_PKG_VERSION is not used
    bool override_used = false;                   // the installed version came from it
    std::string home_source;                      // "ZUB_HOME" or "$HOME/.zub"
    bool echo_commune = false;
    bool notice_off = false;
};

StatusReport build_status(const Environment& env, const std::optional<std::string>& session);

// The verdict, in one line: "pending: 1.10.5 -> 1.10.10 (5 releases); ...".
std::string verdict_line(const StatusReport& report);

// The verdict line followed by the details, one per line, ending in a line break.
std::string render_status_text(const StatusReport& report);

// The whole report as one compact JSON object with stable keys, ending in a line break.
std::string render_status_json(const StatusReport& report);

}  // namespace brox
