#pragma once

// What a Stop would do about the version notice, decided from the environment, the hook input
// and the files in the home without changing any of them. `brox hook-idle` carries the decision
// out; `brox version-status` explains it. Both decide through decide(), so they cannot differ.

#include <optional>
#include <string>
#include <vector>

#include "brox/environment.h"
#include "brox/hook_input.h"
#include "brox/perch.h"
#include "brox/semver.h"
#include "brox/sentinel.h"

namespace brox {

enum class Verdict {
    guarded,        // BROX_ECHO_COMMUNE or stop_hook_active: no file is looked at
    home_unusable,  // no home can be found or made; `problem` says why
    off,            // ZUB_NO_VERSION_NOTICE: nothing is written for the notice
    unreadable,     // the sentinel is there but cannot be read: it is left as it is
    first_install,  // no sentinel, or a malformed one: it is to name the installed version
    up_to_date,     // the sentinel names the installed version
    downgrade,      // the sentinel names a newer version: left as it is, nothing announced
    waiting,        // an older sentinel, but no ready, live perch names the session
    announce,       // an older sentinel and the session's perch: the notice goes out
};

struct Decision {
    Verdict verdict = Verdict::guarded;
    std::string home;           // empty when guarded, or when no home can be found
    std::string sentinel_path;  // likewise
    Version installed = compiled_version();
    Sentinel seen;
    std::optional<Perch> perch;  // the session's perch, when there is one
    std::string problem;         // for home_unusable: one line saying why and what to do
};

Decision decide(const HookInput& input, const Environment& env);

}  // namespace brox
