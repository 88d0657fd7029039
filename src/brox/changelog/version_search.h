#pragma once

// Where a changelog writes a version as a word in its text, though it lists no release of it
// ("## Notes on 1.3.0", "Released 1.3.0 today"): what brox quotes to say why it could not
// answer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "brox/sys/semver.h"

namespace brox {

// A line of the changelog that names a version: its number (1-based; 0 for none) and its text.
struct VersionLine {
    std::uint64_t number = 0;
    std::string text;  // its first 200 bytes at most
    // The line is the heading of its release, and the release is marked as not released
    // ("## [1.3.0] - Unreleased"); otherwise the line writes the version though the file lists
    // no release of it ("## Notes on 1.3.0").
    bool marked_not_released = false;
    // The release's unread date stands on the line under its heading rather than in it.
    bool unread_date_under = false;
};

// The line of `text` that starts at `start` and is numbered `number`.
VersionLine version_line(std::string_view text, std::size_t start, std::uint64_t number);

// The first line that writes `version` as a word of its own ("1.3.0", "v1.3.0", and "1.3" for
// 1.3.0); a VersionLine numbered 0 if none does.
VersionLine find_version_line(std::string_view text, const Version& version);

}  // namespace brox
