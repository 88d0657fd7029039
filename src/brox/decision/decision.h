#pragma once

// What a Stop would do about the version notice, decided from the environment, the hook input
// and the files in the home without changing any of them. This is the one place a verdict is
// decided: `brox hook-idle` carries the decision out, `brox version-status` explains it, and
// `brox version-remind` asks it what the next Stop makes of the sentinel it set.

#include <optional>
#include <string>
#include <vector>

#include "brox/decision/notice.h"
#include "brox/decision/verdict.h"
#include "brox/home/environment.h"
#include "brox/home/hook_input.h"
#include "brox/home/perch.h"
#include "brox/home/sentinel.h"
#include "brox/sys/semver.h"

namespace brox {

// What makes a Stop leave before it looks at any file.
enum class Guard {
    none,
    echo_commune,      // BROX_ECHO_COMMUNE is set: an echo commune's own Stop
    stop_hook_active,  // the host re-runs the hook after it stopped a Stop
};

// What a Stop reads: the environment's installed version and the home, the sentinel and the
// session's perch.
struct Reads {
    std::optional<Version> installed;  // nothing when ZUB_OVERRIDE_PKG_VERSION is not semver
    InstalledSource installed_source = InstalledSource::built_in;
    std::optional<OverrideMistake> override_mistake;  // why the installed version is unknown
    std::string home;                                 // empty when the variables name none
    HomeSource home_source = HomeSource::zub_home;
    std::optional<HomeProblem> home_problem;  // why the home cannot serve
    std::string sentinel_path;                // empty when `home` is
    Sentinel seen;
    std::optional<Perch> perch;  // the session's perch, when there is one
};

// How far a decision looks.
enum class Look {
    // As a Stop looks: a guard ends the look before any file is read, and the notice is composed
    // only when it goes out.
    stop,
    // Everything a report shows: the reads under a guard too, every perch directory examined
    // in one scan, and the notice whenever the sentinel is older than the installed version.
    report,
};

// What a Stop does about the echo commune of the session's perch, besides the notice.
enum class EchoCommune {
    guarded,          // a guarded Stop starts nothing
    no_perch,         // the session has no perch
    notice_first,     // the notice goes out: the commune is not started while it is in flight
    not_live,         // the perch's mode is not live
    no_psyche,        // the perch has no <id>-psyche directory beside it
    starts,           // the Stop creates <id>-psyche/.more-done
    started_already,  // <id>-psyche/.more-done is there: the Stop leaves it as it is
};

struct Decision {
    Guard guard = Guard::none;
    Verdict verdict = Verdict::guarded;  // what a Stop in this environment does
    // The verdict on the same reads with the guards and ZUB_NO_VERSION_NOTICE set aside: what
    // lies beneath them. Equal to `verdict` when neither holds.
    Verdict beneath = Verdict::guarded;
    // Empty when a Stop is guarded, under Look::stop; under Look::report, read all the same.
    Reads reads;
    // The notice of the transition from the sentinel's version to the installed one; see Look.
    std::optional<Notice> notice;
    // While a notice waits for a session's perch: the perches whose record has a defect (see
    // is_defect), any of which may be the one that would take it.
    std::vector<PerchEntry> defective_perches;
    // Under Look::report: every perch directory, examined, in the order a Stop tries them, and
    // why the broxery directory could not be listed (0 when it was).
    std::vector<PerchEntry> perches;
    int broxery_error = 0;
    // Decided on what was read; a Stop that then finds the sentinel taken by another Stop, or
    // fails to deliver, leaves the commune alone all the same (see hook_idle.cpp).
    EchoCommune echo_commune = EchoCommune::guarded;
};

// How carrying out the verdict went. Only the verdicts that write do anything; every other
// verdict is carried out by doing nothing.
enum class Carried {
    done,               // as the verdict says: for pending, the notice is announced
    lock_taken,         // another Stop holds the sentinel lock: the transition is left to it
    changed_meanwhile,  // another process changed the sentinel since it was read: nothing written
    failed,             // the home or the spool could not take it: reported, nothing changed
};

// The verdict on what was read, the guards and the opt-out aside.
Verdict judge(const Reads& reads);

// The guards first, then the reads and the verdict.
Decision decide(const HookInput& input, const Environment& env, Look look = Look::stop);

// <id>-psyche/.more-done, whose creation starts the echo commune.
std::string echo_commune_marker(const Perch& perch);

}  // namespace brox
