#pragma once

// `brox hook-idle`, the host's Stop hook: announces a version change to the session's perch at
// most once per transition, and otherwise keeps the sentinel current.

#include "brox/environment.h"
#include "brox/hook_input.h"

namespace brox {

enum class HookOutcome {
    guarded,           // BROX_ECHO_COMMUNE or stop_hook_active: nothing was touched
    first_install,     // no usable sentinel: it now names the installed version
    unchanged,         // the sentinel names the installed version
    downgrade,         // the sentinel names a newer version; left as it is
    pending,           // an older sentinel but no perch to tell; left for a later Stop
    announced,         // the block is in the perch's spool and the sentinel moved on
    changed_meanwhile  // another process changed the sentinel first or holds its lock: no change
};

struct HookResult {
    HookOutcome outcome = HookOutcome::guarded;
    bool echo_commune_started = false;
};

// Runs the hook. Errors are thrown; the caller reports them without failing the host.
HookResult run_hook_idle(const HookInput& input, const Environment& env);

}  // namespace brox
