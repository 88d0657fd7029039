#pragma once

// The verdicts a Stop reaches about the version notice, and each one's properties in one
// table: its key, the word that starts version-status's first line, whether a notice exists,
// and whether a Stop with it writes.

#include <array>
#include <cstddef>
#include <string_view>

namespace brox {

// One name per state, the same in hook-idle, in version-status's text and in its JSON.
enum class Verdict {
    guarded,          // a Guard holds: no file is looked at
    off,              // ZUB_NO_VERSION_NOTICE: nothing is written for the notice
    unknown_version,  // ZUB_OVERRIDE_PKG_VERSION is not semver: nothing is written for the notice
    home_unusable,    // no home can be found or made; the Reads say why
    unreadable,       // the sentinel is there but cannot be read, or is a symlink to no sentinel:
                      // it is left as it is
    first_install,    // no sentinel, or a malformed one: it is to name the installed version
    up_to_date,       // the sentinel names the installed version
    downgrade,        // the sentinel names a newer version: left as it is, nothing announced
    waiting,          // an older sentinel, but no ready perch with a running pid names the session
    pending,          // an older sentinel and the session's perch: the next Stop announces
};

struct VerdictTraits {
    Verdict verdict;
    std::string_view key;   // in version-status's JSON and the record of the last Stop
    std::string_view word;  // how version-status's first line starts
    // The sentinel names an older version than the installed one: there is a transition, and
    // a notice of it, whether it goes out now or waits.
    bool notice;
    bool writes;  // a Stop that reaches it writes the sentinel (and, for pending, the spool)
};

inline constexpr std::array<VerdictTraits, 10> kVerdicts{{
    {Verdict::guarded, "guarded", "guarded", false, false},
    {Verdict::off, "off", "off", false, false},
    {Verdict::unknown_version, "unknown_version", "unknown version", false, false},
    {Verdict::home_unusable, "home_unusable", "home unusable", false, false},
    {Verdict::unreadable, "unreadable", "unreadable", false, false},
    {Verdict::first_install, "first_install", "first install", false, true},
    {Verdict::up_to_date, "up_to_date", "up to date", false, false},
    {Verdict::downgrade, "downgrade", "downgrade", false, false},
    {Verdict::waiting, "waiting", "waiting", true, false},
    {Verdict::pending, "pending", "pending", true, true},
}};

constexpr const VerdictTraits& traits(Verdict verdict) {
    return kVerdicts[static_cast<std::size_t>(verdict)];
}

// The table lists every verdict in the enum's order, so that traits() finds each by its value.
constexpr bool verdict_table_in_order() {
    for (std::size_t i = 0; i < kVerdicts.size(); ++i) {
        if (static_cast<std::size_t>(kVerdicts[i].verdict) != i) return false;
    }
    return true;
}
static_assert(verdict_table_in_order());
static_assert(kVerdicts.back().verdict == Verdict::pending, "a new verdict needs its row");

}  // namespace brox
