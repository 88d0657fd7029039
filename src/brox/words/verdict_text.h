#pragma once

// The words of every verdict and of what the commands say about it: hook-idle's stderr lines,
// version-status's first line and version-remind's confirmations all come from here, and the
// reasons they carry from problem_text, so that one thing is never worded two ways.

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brox/decision/decision.h"
#include "brox/home/environment.h"
#include "brox/home/sentinel.h"
#include "brox/sys/semver.h"

namespace brox {

// "1.10.9 -> 1.10.10 (1 release)", for a decision that has a notice.
std::string transition_text(const Decision& decision);

// What a Stop says on stderr about a verdict it carries out by doing nothing, with the fix: an
// unknown installed version, an unusable home, an unreadable sentinel. Empty for the verdicts
// that need no word. version-status's first line and version-remind's refusals say the same.
std::string stop_problem(Verdict verdict, const Reads& reads);

// What version-status knows beyond the decision, for its first line.
struct VerdictContext {
    std::optional<std::string> session;  // the session asked about
    std::string input_source;            // where the hook input came from, for stop_hook_active
    std::string input_defect;      // why that input is no JSON object, and so names no session
    std::string delivery_problem;  // what would stop the delivery; empty if nothing would
    std::vector<std::string> running_sessions;  // of the ready perches with a running pid
    bool of_the_host = false;  // the environment is the host's, not the one brox runs in
};

// version-status's first line for `verdict`: the decision's own, or the one beneath it.
std::string verdict_line(Verdict verdict, const Decision& decision, const VerdictContext& context,
                         const Environment& env);

// version-status's line on the echo commune: what the next Stop does about it, and why.
std::string echo_commune_line(const Decision& decision);
// The plan's name in version-status's JSON.
std::string_view echo_commune_key(EchoCommune plan);

// What the next Stop does with the sentinel version-remind just set, as a clause after "; ".
std::string next_stop_clause(const Decision& decision);

// The failures and reports of hook-idle, each in one sentence that says what stays pending.
std::string unreadable_hook_input(const std::exception& error);
// For input that is not one JSON object; empty for input that is.
std::string unusable_hook_input(const HookInput& input);
// For a stop_hook_active that is no JSON boolean; empty for one that is.
std::string odd_stop_hook_active(const HookInput& input);
std::string ignored_arguments(std::string_view arguments);
std::string cannot_record(const Version& installed, const std::exception& error);
std::string replaced_malformed_sentinel(const Sentinel& replaced, const std::string& path,
                                        const Version& installed);
std::string notice_stays_pending(const Decision& decision, const std::exception& error);
// For each defective perch while the notice waits; at most a few, the last one counting the rest.
std::vector<std::string> defective_perches(const Decision& decision, std::string_view session);
std::string cannot_start_echo_commune(const Perch& perch, const std::exception& error);

// What a Stop did, in a sentence for its record: "announced 1.10.9 -> 1.10.10 into perch P".
std::string stop_deed(const Decision& decision, Carried carried, bool echo_commune_started);
// A record that could not be kept, when nothing else was said.
std::string record_not_kept(const std::exception& error);

// version-status's, for --block when the decision holds no notice.
// After a delivery, `delivered` says where the block went.
std::string no_block(std::string_view verdict_line, std::string_view delivered = {});
// For --block where the host's next Stop, judged with its settings, writes none.
std::string host_writes_no_block(std::string_view verdict_line);
// version-status's, for --input.
std::string unreadable_status_input(const std::exception& error);
std::string status_input_is_a_directory(std::string_view path);

// `set (to "1")` or `unset`: a variable as the report shows it.
std::string variable_state(const std::optional<std::string>& value);

// version-remind's lines.
std::string sentinel_not_set(std::string_view why);
// version-remind's refusal of a home that cannot serve or a sentinel it cannot read.
std::string remind_refusal(const Reads& reads);
std::string sentinel_set(const Version& version, const Decision& next);

}  // namespace brox
