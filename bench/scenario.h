#pragma once

// The files the benchmarks run brox against: perch directories and changelogs of a chosen size.

#include <cstddef>
#include <string>

namespace brox::bench {

// The session the benchmarks' hook input names.
inline constexpr const char* kSession = "bench-session";

// Creates <home>/broxery/ with `count` ready perches whose records name other sessions, except
// the one whose id sorts last: that one serves kSession, so that finding it reads every record.
// The records name `pid`, which the caller keeps alive.
void write_perches(const std::string& home, std::size_t count, long long pid);

// A Keep a Changelog text with `entries` releases, newest first, about 50 bytes each (~5 MB for
// 100,000): 1.0.0 is the oldest and newest_version(entries) the newest.
std::string changelog_text(std::size_t entries);
std::string newest_version(std::size_t entries);
// The version of the release under the newest one (at least two entries).
std::string version_before_newest(std::size_t entries);

}  // namespace brox::bench
