#pragma once

// What a Stop would do about the version notice, decided from the environment, the hook input
// and the files in the home without changing any of them. This is the one place a verdict is
// decided: `brox hook-idle` carries the decision out, `brox version-status` explains it, and
// `brox version-remind` asks it what the next Stop makes of the sentinel it set.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brox/environment.h"
#include "brox/hook_input.h"
#include "brox/notice.h"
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

// One name per state, the same in hook-idle, in version-status's text and in its JSON.
enum class Verdict {
    guarded,          // a Guard holds: no file is looked at
    off,              // ZUB_NO_VERSION_NOTICE: nothing is written for the notice
    unknown_version,  // ZUB_OVERRIDE_PKG_VERSION is not semver: nothing is written for the notice
    home_unusable,    // no home can be found or made; the Reads say why
    unreadable,       // the sentinel is there but cannot be read, or is a symlink to no sentinel:
                      // it is left as it is
    first_install,    // no sentinel, or a malformed one: it is to name the installed version
    up_to_date,       // the sentinel names the installed version
    downgrade,        // the sentinel names a newer version: left as it is, nothing announced
    waiting,          // an older sentinel, but no ready perch with a running pid names the session
    pending,          // an older sentinel and the session's perch: the next Stop announces
};

// What a Stop reads: the environment's installed version and the home, the sentinel and the
// session's perch.
struct Reads {
    std::optional<Version> installed;  // nothing when ZUB_OVERRIDE_PKG_VERSION is not semver
    std::string home;                  // empty when there is no home
    std::string sentinel_path;         // likewise
    std::string home_problem;          // why the home cannot serve, and the fix; empty if it can
    Sentinel seen;
    std::optional<Perch> perch;  // the session's perch, when there is one
};

// How far a decision looks.
enum class Look {
    // As a Stop looks: a guard ends the look before any file is read, and the notice is composed
    // only when it goes out.
    stop,
    // Everything a report shows: the reads under a guard too, and the notice whenever the
    // sentinel is older than the installed version.
    report,
};

struct Decision {
    Guard guard = Guard::none;
    Verdict verdict = Verdict::guarded;  // what a Stop in this environment does
    // The verdict on the same reads with the guards and ZUB_NO_VERSION_NOTICE set aside: what
    // lies beneath them. Equal to `verdict` when neither holds.
    Verdict beneath = Verdict::guarded;
    Reads reads;  // empty when a Stop is guarded
    // The notice of the transition from the sentinel's version to the installed one; see Look.
    std::optional<Notice> notice;
    // While a notice waits for a session's perch: the perches whose record has a defect (see
    // is_defect), any of which may be the one that would take it.
    std::vector<PerchEntry> defective_perches;
};

// How carrying out the verdict went. Only first_install and pending write anything; every
// other verdict is carried out by doing nothing.
enum class Carried {
    done,               // as the verdict says: for pending, the notice is announced
    lock_taken,         // another Stop holds the sentinel lock: the transition is left to it
    changed_meanwhile,  // another process changed the sentinel since it was read: nothing written
    failed,             // the home or the spool could not take it: reported, nothing changed
};

// The guards first, then the reads and the verdict.
Decision decide(const HookInput& input, const Environment& env, Look look = Look::stop);

// What a Stop does about the echo commune of the session's perch, besides the notice.
enum class EchoCommune {
    guarded,       // a guarded Stop starts nothing
    no_perch,      // the session has no perch
    notice_first,  // the notice goes out: the commune is not started while it is in flight
    not_live,      // the perch's mode is not live
    no_psyche,     // the perch has no <id>-psyche directory beside it
    starts,        // the Stop creates <id>-psyche/.more-done, unless it is there already
};

// Decided on what the Stop read; a Stop that then finds the sentinel taken by another Stop, or
// fails to deliver, leaves the commune alone all the same (see hook_idle.cpp).
EchoCommune echo_commune_plan(const Decision& decision);

// <id>-psyche/.more-done, whose creation starts the echo commune.
std::string echo_commune_marker(const Perch& perch);

}  // namespace brox
