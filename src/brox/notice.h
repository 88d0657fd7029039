#pragma once

// The version-change notice of one transition: the changelog's answer and the block rendered
// from it. hook-idle enqueues what version-status shows, because both compose it here.

#include <string>

#include "brox/changelog.h"
#include "brox/environment.h"
#include "brox/semver.h"

namespace brox {

struct Notice {
    ChangelogSummary summary;
    std::string block;
};

// Reads $ZERIRA_PLUGIN_ROOT/CHANGELOG.md for the transition and renders its block.
Notice compose_notice(const Version& old_version, const Version& new_version,
                      const Environment& env);

}  // namespace brox
