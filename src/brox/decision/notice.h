#pragma once

// The version-change notice of one transition: the two versions and the changelog's answer,
// from which the words layer renders the block (block_text). hook-idle enqueues what
// version-status shows, because both compose it here.

#include "brox/changelog/changelog.h"
#include "brox/home/environment.h"
#include "brox/sys/semver.h"

namespace brox {

struct Notice {
    Version old_version;
    Version new_version;
    ChangelogSummary summary;
};

// Reads $ZERIRA_PLUGIN_ROOT/CHANGELOG.md for the transition.
Notice compose_notice(const Version& old_version, const Version& new_version,
                      const Environment& env);

}  // namespace brox
