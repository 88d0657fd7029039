#pragma once

// The words of what a changelog could not answer: for hook-idle's stderr line, version-status's
// changelog line and version-notes alike.

#include <cstdint>
#include <string>
#include <string_view>

#include "brox/changelog/changelog_file.h"
#include "brox/sys/semver.h"

namespace brox {

// The forms of dates brox reads, for whoever writes one it does not.
constexpr std::string_view date_forms_text() {
    return "brox reads dates such as 2026-07-20, July 20, 2026, 20 July 2026 and 20.07.2026";
}

// "1 release", "5 releases".
std::string releases(std::uint64_t count);

// Why no changelog was read: "ZERIRA_PLUGIN_ROOT is not set, so there is no CHANGELOG.md to
// read", "<path>: No such file or directory"; empty when one was.
std::string unread_changelog_text(const ChangelogSummary& summary);

// Where the changelog could not answer in full: one sentence saying what is missing and what
// the notice says instead; empty when the changelog was read and lists both versions with their
// dates.
std::string changelog_shortfall_text(const ChangelogSummary& summary, const Version& old_version,
                                     const Version& new_version);

}  // namespace brox
