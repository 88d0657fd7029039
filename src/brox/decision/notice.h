#pragma once

// The version-change notice of one transition: the two versions and the changelog's answer,
// from which the words layer renders the block (block_text). hook-idle enqueues what
// version-status shows, because both compose it here.

#include <string>

#include "brox/changelog/changelog_file.h"
#include "brox/home/environment.h"
#include "brox/sys/semver.h"

namespace brox {

// What the block's commands run: brox as this process was started, and the changelog by its
// resolved path, so that they work in a shell without ZERIRA_PLUGIN_ROOT or brox on its PATH.
struct NotesCommand {
    std::string program;    // empty: "brox", as the PATH finds it
    std::string changelog;  // empty: no changelog to name
};

struct Notice {
    Version old_version;
    Version new_version;
    ChangelogSummary summary;
    NotesCommand command;
};

// Reads $ZERIRA_PLUGIN_ROOT/CHANGELOG.md for the transition.
Notice compose_notice(const Version& old_version, const Version& new_version,
                      const Environment& env);

}  // namespace brox
