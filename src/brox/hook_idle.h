#pragma once

// `brox hook-idle`, the host's Stop hook: announces a version change to the session's perch at
// most once per transition, and otherwise keeps the sentinel current.

#include <string>
#include <vector>

#include "brox/environment.h"
#include "brox/hook_input.h"

namespace brox {

enum class HookOutcome {
    guarded,            // BROX_ECHO_COMMUNE or stop_hook_active: nothing was touched
    off,                // ZUB_NO_VERSION_NOTICE: nothing was written for the notice
    left_alone,         // an unreadable sentinel or an unusable home: reported, nothing written
    first_install,      // no usable sentinel: it now names the installed version
    unchanged,          // the sentinel names the installed version
    downgrade,          // the sentinel names a newer version; left as it is
    pending,            // an older sentinel but no perch to tell; left for a later Stop
    announced,          // the block is in the perch's spool and the sentinel moved on
    changed_meanwhile,  // another process changed the sentinel first or holds its lock: no change
};

struct HookResult {
    HookOutcome outcome = HookOutcome::guarded;
    bool echo_commune_started = false;
};

// Lines for standard error, one each, about what the hook met and worked around. They are
// collected rather than printed so that they still reach the caller when a later step throws.
using Diagnostics = std::vector<std::string>;

// Runs the hook. Errors are thrown; the caller reports them without failing the host.
HookResult run_hook_idle(const HookInput& input, const Environment& env, Diagnostics& diagnostics);

}  // namespace brox
