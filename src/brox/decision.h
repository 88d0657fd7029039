#pragma once

// What a Stop would do about the version notice, decided from the environment, the hook input
// and the files in the home without changing any of them. `brox hook-idle` carries the decision
// out; `brox version-status` explains it. Both judge through judge(), so they cannot differ.

#include <optional>
#include <string>
#include <string_view>

#include "brox/environment.h"
#include "brox/hook_input.h"
#include "brox/perch.h"
#include "brox/semver.h"
#include "brox/sentinel.h"

namespace brox {

// What makes a Stop leave before it looks at any file.
enum class Guard {
    none,
    echo_commune,      // BROX_ECHO_COMMUNE is set: an echo commune's own Stop
    stop_hook_active,  // the host re-runs the hook after it stopped a Stop
};

Guard guard_of(const HookInput& input, const Environment& env);

// One name per state, the same in hook-idle, in version-status's text and in its JSON.
enum class Verdict {
    guarded,          // a Guard holds: no file is looked at
    off,              // ZUB_NO_VERSION_NOTICE: nothing is written for the notice
    unknown_version,  // ZUB_OVERRIDE_PKG_VERSION is not semver: nothing is written for the notice
    home_unusable,    // no home can be found or made; the Reads say why
    unreadable,       // the sentinel is there but cannot be read: it is left as it is
    first_install,    // no sentinel, or a malformed one: it is to name the installed version
    up_to_date,       // the sentinel names the installed version
    downgrade,        // the sentinel names a newer version: left as it is, nothing announced
    waiting,          // an older sentinel, but no ready perch with a running pid names the session
    pending,          // an older sentinel and the session's perch: the next Stop announces
};

// The verdict's name in version-status's JSON.
std::string_view verdict_key(Verdict verdict);

// What a Stop reads: the environment's installed version and home, the sentinel and the
// session's perch.
struct Reads {
    std::optional<Version> installed;  // nothing when ZUB_OVERRIDE_PKG_VERSION is not semver
    std::string home;                  // empty when there is no home
    std::string sentinel_path;         // likewise
    std::string home_problem;          // why the home cannot serve, and the fix; empty if it can
    Sentinel seen;
    std::optional<Perch> perch;  // the session's perch, when there is one
};

Reads read_home(const Environment& env, std::string_view session_id);

// The verdict on what was read, the guards aside.
Verdict judge(const Reads& reads, const Environment& env);

struct Decision {
    Guard guard = Guard::none;
    Verdict verdict = Verdict::guarded;
    Reads reads;  // empty when guarded: a guarded Stop reads nothing
};

// The guards first, then the reads and the verdict.
Decision decide(const HookInput& input, const Environment& env);

}  // namespace brox
