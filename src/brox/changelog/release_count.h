#pragma once

// The one counting rule: which releases of a changelog the notice counts between two versions,
// and how many distinct versions they are. The notice's count, the dates it gives and
// version-notes all come from it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "brox/changelog/release_list.h"
#include "brox/sys/semver.h"

namespace brox {

// The releases of a transition from `old_version` to `new_version`.
struct ReleaseRange {
    // The releases counted, as indices into the list, in file order: those naming a version v
    // with old < v <= new, other than pre-releases when the old version is no pre-release (the
    // user follows releases and has not seen those) and releases marked as not released. The
    // installed version counts however the file marks it.
    std::vector<std::size_t> counted;
    // The distinct versions counted below the installed one, plus the installed one, which
    // always counts, listed or not: so at least 1.
    std::uint64_t step_count = 1;
    // The first release naming the old and the new version (its date is the version's); none
    // when the file names no release of it.
    std::optional<std::size_t> old_release;
    std::optional<std::size_t> new_release;
};

ReleaseRange releases_between(const std::vector<Release>& releases, const Version& old_version,
                              const Version& new_version);

// What of a transition one reading of a changelog keeps: the count alone (the Stop's notice),
// or the counted releases too (version-notes), which it numbers among all the file's.
enum class Counted { count_only, kept };

// A transition counted as the releases are read, none held but those asked for.
struct CountedTransition {
    ReleaseRange range;  // `counted` is filled with Counted::kept only
    // With Counted::kept: each release of the range, whole, in file order: those counted, and
    // the pre-releases the count passes over, which are part of the upgrade all the same.
    std::vector<Release> releases;
    std::vector<bool> counts;       // for each of `releases`, whether the count counts it
    std::optional<Release> of_old;  // the first release of the old version, whole
    std::optional<Release> of_new;
    bool has_releases = false;  // the text lists any release at all
};

CountedTransition count_transition(std::string_view text, const Version& old_version,
                                   const Version& new_version, Counted counted);

}  // namespace brox
