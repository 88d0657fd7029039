#pragma once

// Versions as changelogs write them, which is looser than semantic versioning:
//   1.2.0  v1.2.0  V1.2.0             three numbers, a "v" before them or not
//   1.2  25.07                        two: 1.2.0 and 25.7.0 (leading zeros read by value)
//   1.2.3.0                           four, the last 0, as .NET numbers releases: 1.2.3
//   2.0.8.1  1.92.9b                  a hotfix: a release after 2.0.8 (1.92.9), before the next
//   1.2.0-rc.1  7.1.0.rc1  2.19.0a0   pre-releases, in semver's, Ruby's and Python's forms
//   3.0 Alpha 9  5.0-Preview 3        pre-release words after the version
//   7.0.5,7.0.6  2.0.2, 2.0.3  6.5.{10,11}  1.44.0/0.66.0  1.2.0 and 1.2.1   several releases

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brox/sys/semver.h"

namespace brox {

struct ReleaseVersion {
    // The semantic version it reads as: "1.2" is 1.2.0, "7.1.0.rc1" 7.1.0-rc1, "2.0.8.1" and
    // "2.0.8.0" 2.0.8.
    Version version;
    // A hotfix after `version`: the fourth number of "2.0.8.1" (1), or the letter after the
    // patch of "1.92.9b" (2 for b); 0 for none. It orders after `version`, before the next.
    std::uint64_t hotfix = 0;
    bool two_part = false;  // written with two numbers ("1.2"): it may head a group of 1.2.z
};

inline int compare_versions(const ReleaseVersion& a, const ReleaseVersion& b) {
    const int c = compare_precedence(a.version, b.version);
    if (c != 0) return c;
    if (a.hotfix == b.hotfix) return 0;
    return a.hotfix < b.hotfix ? -1 : 1;
}
// `a` against a version brox was given (the last seen or the installed one).
inline int compare_versions(const ReleaseVersion& a, const Version& b) {
    const int c = compare_precedence(a.version, b);
    if (c != 0) return c;
    return a.hotfix > 0 ? 1 : 0;
}

inline bool is_prerelease(const ReleaseVersion& v) {
    return v.version.is_prerelease();
}

struct VersionList {
    std::vector<ReleaseVersion> versions;  // one or more, as written
    std::size_t length = 0;                // the bytes of the text they took
};

// The version, or versions, that start `text` and stand as a word: what follows is the end of
// the text, a blank, or punctuation other than "_" and another version's characters
// ("1.2.0:" and "1.2.0." are versions, "1.2.0_beta" and "1.2.0x" none). Nothing if none does.
std::optional<VersionList> read_versions(std::string_view text);
// The same into `list`, whose vector is reused: false if no version starts `text`.
bool read_versions(std::string_view text, VersionList& list);

// The same, for one version only: no list is read.
std::optional<VersionList> read_version(std::string_view text);

// "1.2.0", "1.2", "2.0.8.1": for quoting in a sentence.
std::string version_text(const ReleaseVersion& v);

}  // namespace brox
