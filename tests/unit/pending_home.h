#pragma once
// The home most of brox's unit tests run a Stop in, and what a Stop did in version-status's
// words.

#include <string>
#include <string_view>

#include "brox/commands/hook_idle.h"
#include "brox/home/environment.h"
#include "brox/words/verdict_text.h"
#include "fixtures.h"
#include "sandbox.h"
#include "spool_probes.h"

namespace brox_test {

// What a Stop did, in the words version-status uses: the verdict, and how carrying it out went
// when that was not as decided ("pending" is an announcement, "pending/lock_taken" a Stop that
// left the transition to another).
inline std::string outcome(const brox::HookResult& result) {
    std::string out(brox::traits(result.verdict).key);
    switch (result.carried) {
        case brox::Carried::done:
            break;
        case brox::Carried::lock_taken:
            out += "/lock_taken";
            break;
        case brox::Carried::changed_meanwhile:
            out += "/changed_meanwhile";
            break;
        case brox::Carried::failed:
            out += "/failed";
            break;
    }
    return out;
}

// A home that is also the plugin root, with the perch kPerchId of the session kSessionId and
// the six-entry changelog; the installed version is kNewVersion. No sentinel yet.
struct PendingHome {
    PendingHome() {
        env.zub_home = home.root().string();
        env.plugin_root = home.root().string();
        env.override_version = std::string(kNewVersion);
        lay_perch_and_changelog(home.root(), kPerchId);
    }

    std::string sentinel() const { return sentinel_path(home.root()).string(); }
    std::string spool(std::string_view id = kPerchId) const {
        return spool_path(home.root(), id).string();
    }
    brox::HookResult run(std::string_view session = kSessionId, bool active = false) {
        return brox::run_hook_idle(brox::HookInput{std::string(session), active, {}, {}}, env,
                                   diagnostics);
    }

    // Number of version-change rows addressed to a perch in its spool; 0 without a spool, -1
    // when the spool cannot be read.
    long long version_change_rows(std::string_view id = kPerchId) const {
        return spool_version_changes_to_perch(home.root(), id).value_or(-1);
    }

    Sandbox home;
    brox::Environment env;
    brox::Diagnostics diagnostics;
};

}  // namespace brox_test
