#pragma once

// `brox hook-idle`, the host's Stop hook: announces a version change to the session's perch
// once per transition (a crash between the row and the sentinel repeats it once, rather than
// losing it), and otherwise keeps the sentinel current.

#include <string>
#include <vector>

#include "brox/commands/arguments.h"
#include "brox/decision/decision.h"
#include "brox/home/environment.h"
#include "brox/home/hook_input.h"
#include "brox/sys/stderr_line.h"

namespace brox {

struct HookResult {
    Verdict verdict = Verdict::guarded;
    Carried carried = Carried::done;
    bool echo_commune_started = false;
};

// Lines for standard error, one each, about what the hook met and worked around. They are
// collected rather than printed so that they still reach the caller when a later step throws.
using Diagnostics = std::vector<std::string>;

// Runs the hook. What the home or the spool refuses is reported in `diagnostics`; only faults
// of brox itself are thrown, and the caller reports them without failing the host.
HookResult run_hook_idle(const HookInput& input, const Environment& env, Diagnostics& diagnostics);

// The command: the hook input from standard input, the process's environment, each diagnostic
// on stderr; exits 0 whatever happens.
int hook_idle_main(const Arguments& arguments, const StderrLines& lines);

}  // namespace brox
