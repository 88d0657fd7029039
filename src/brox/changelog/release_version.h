#pragma once

// Versions as changelogs write them, which is looser than semantic versioning:
//   1.2.0  v1.2.0  V1.2.0             three numbers, a "v" before them or not
//   1.2  25.07                        two: 1.2.0 and 25.7.0 (leading zeros read by value)
//   1.2.3.0                           four, the last 0, as .NET numbers releases: 1.2.3
//   2.0.8.1  1.92.9b                  a hotfix: a release after 2.0.8 (1.92.9), before the next
//   1.2.0-rc.1  7.1.0.rc1  2.19.0a0   pre-releases, in semver's, Ruby's and Python's forms
//   3.0 Alpha 9  5.0-Preview 3        pre-release words after the version
//   7.0.5,7.0.6  2.0.2, 2.0.3  6.5.{10,11}  1.44.0/0.66.0  1.2.0 and 1.2.1   several releases

#include <array>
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

// A plain version (three numbers of at most 18 digits each, no pre-release, no build) as the
// count compares it, read without building a Version: a long changelog's versions are compared
// at the cost of a few integers each.
struct VersionKey {
    std::array<std::uint64_t, 3> core{};
    std::uint64_t hotfix = 0;
};

// Ordered as the versions they stand for. Inline: a long changelog's count compares keys a few
// times for each of its releases.
inline int compare_keys(const VersionKey& a, const VersionKey& b) {
    for (std::size_t i = 0; i < 3; ++i) {
        if (a.core[i] != b.core[i]) return a.core[i] < b.core[i] ? -1 : 1;
    }
    if (a.hotfix == b.hotfix) return 0;
    return a.hotfix < b.hotfix ? -1 : 1;
}
// The key of a plain version; nothing for another.
std::optional<VersionKey> key_of(const Version& v);
std::optional<VersionKey> key_of(const ReleaseVersion& v);
ReleaseVersion version_of(const VersionKey& key);

int compare_versions(const ReleaseVersion& a, const ReleaseVersion& b);
// `a` against a version brox was given (the last seen or the installed one).
int compare_versions(const ReleaseVersion& a, const Version& b);

inline bool is_prerelease(const ReleaseVersion& v) {
    return v.version.is_prerelease();
}

struct VersionList {
    std::vector<ReleaseVersion> versions;  // as written
    // With keys wanted, the plain versions are here instead (VersionKey). One or more in all.
    std::vector<VersionKey> keys;
    std::size_t length = 0;  // the bytes of the text they took
};

// The version, or versions, that start `text` and stand as a word: what follows is the end of
// the text, a blank, or punctuation other than "_" and another version's characters
// ("1.2.0:" and "1.2.0." are versions, "1.2.0_beta" and "1.2.0x" none). Nothing if none does.
std::optional<VersionList> read_versions(std::string_view text);
// The same into `list`, whose vectors are reused: false if no version starts `text`. With
// `keys`, plain versions go to list.keys, and are not built as Versions.
bool read_versions(std::string_view text, VersionList& list, bool keys = false);

// A plain version alone at the start of `text` (no list separator after it), as its key and
// length: what read_versions with keys reads for it, at a fraction of the cost. False
// otherwise, and then read_versions reads what there is.
bool read_lone_key(std::string_view text, VersionKey& key, std::size_t& length);

// The same, for one version only: no list is read.
std::optional<VersionList> read_version(std::string_view text);

// "1.2.0", "1.2", "2.0.8.1": for quoting in a sentence.
std::string version_text(const ReleaseVersion& v);

}  // namespace brox
