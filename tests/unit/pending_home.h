#pragma once

#include <string>

#include "brox/environment.h"
#include "brox/hook_idle.h"
#include "brox/verdict_text.h"
#include "spool_probes.h"
#include "test_files.h"

namespace brox::test {

// What a Stop did, in the words version-status uses: the verdict, and how carrying it out went
// when that was not as decided ("pending" is an announcement, "pending/lock_taken" a Stop that
// left the transition to another).
inline std::string outcome(const HookResult& result) {
    std::string out(traits(result.verdict).key);
    switch (result.carried) {
        case Carried::done:
            break;
        case Carried::lock_taken:
            out += "/lock_taken";
            break;
        case Carried::changed_meanwhile:
            out += "/changed_meanwhile";
            break;
        case Carried::failed:
            out += "/failed";
            break;
    }
    return out;
}

// A home that is also the plugin root, with the perch "test-brox" of session "test-session"
// and the six-entry changelog; the installed version is 1.10.10.
struct PendingHome {
    PendingHome() {
        env.zub_home = home.path();
        env.plugin_root = home.path();
        env.override_version = "1.10.10";
        brox_test::lay_perch_and_changelog(home.path(), "test-brox");
    }

    std::string sentinel() const { return home / "last-seen-version.json"; }
    std::string spool(const std::string& id = "test-brox") const {
        return home / ("broxery/" + id + "/spool.db");
    }
    HookResult run(const std::string& session = "test-session", bool active = false) {
        return run_hook_idle(HookInput{session, active, {}, {}}, env, diagnostics);
    }

    // Number of version-change rows addressed to a perch in its spool; 0 without a spool, -1
    // when the spool cannot be read.
    long long version_change_rows(const std::string& id = "test-brox") const {
        return brox_test::spool_version_changes_to_perch(home.path(), id).value_or(-1);
    }

    test::TempDir home;
    Environment env;
    Diagnostics diagnostics;
};

}  // namespace brox::test
