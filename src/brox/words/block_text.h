#pragma once

// The version-change block: the message enqueued for the agent when the installed version is
// newer than the one the user last heard about.

#include <cstdint>
#include <string>
#include <string_view>

#include "brox/changelog/changelog_file.h"
#include "brox/decision/notice.h"
#include "brox/sys/semver.h"

namespace brox {

// The template the block is rendered from, with the named slots {old}, {new}, {step_count},
// {old_date} and {new_date}; {releases}, "release" or "releases"; {notes_command} and
// {highlights_command}, the command lines that print the notes; and {unread}, a line for a
// changelog that could not be read. $ZERIRA_PLUGIN_ROOT stays literal: the agent expands it.
extern const std::string_view kVersionChangelogTemplate;

// Renders the block. Versions are valid by type; a date that is not YYYY-MM-DD renders as
// "unknown", so no unchecked text reaches the block.
std::string block_text(const Version& old_version, const Version& new_version,
                       const ChangelogSummary& summary, const NotesCommand& command);
// With brox as the PATH finds it, and the changelog the summary names.
std::string block_text(const Version& old_version, const Version& new_version,
                       const ChangelogSummary& summary);
std::string block_text(const Notice& notice);

}  // namespace brox
