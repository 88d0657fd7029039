/*
 * Builds the fixtures in memory or on disk from one release index: 0 is the oldest version,
 * entries - 1 the newest, so the version helpers and the changelog text agree without sharing
 * state. The perch writer makes each directory before what goes inside it.
 */
#include "scenario.h"

#include <fcntl.h>
#include <fmt/format.h>

#include "brox/home/perch.h"
#include "brox/sys/sys.h"

namespace brox::bench {
namespace {

std::string version_of(std::size_t i) {
    // The last number rolls over at 1000, so versions rise with i: 999 gives 1.0.999, 1000 gives
    // 1.1.0.
    return fmt::format("1.{}.{}", i / 1000, i % 1000);
}

void write_file(const std::string& path, std::string_view text) {
    Fd fd = open_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    write_all(fd.get(), text, path);
    fd.close(path);
}

}  // namespace

void write_perches(const std::string& home, std::size_t count, long long pid) {
    make_directory(home, 0700);
    std::string broxery = broxery_dir(home);
    make_directory(broxery, 0700);
    for (std::size_t i = 0; i < count; ++i) {
        bool mine = i + 1 == count;
        // Zero padding makes name order match numeric order up to 999999, which keeps the matching
        // perch last.
        std::string dir = fmt::format("{}/perch-{:06}", broxery, i);
        make_directory(dir, 0700);
        write_file(dir + "/ready", "");
        std::string session = mine ? std::string(kSession) : fmt::format("other-session-{}", i);
        write_file(dir + "/info.json",
                   fmt::format(R"({{"session_id":"{}","pid":{},"mode":"listen"}})", session, pid));
    }
}

std::string newest_version(std::size_t entries) {
    return version_of(entries - 1);
}

std::string version_before_newest(std::size_t entries) {
    return version_of(entries - 2);
}

std::string changelog_text(std::size_t entries) {
    std::string text = "# Changelog\n\n";
    // An entry takes 42 bytes at i = 0 and 49 at i = 99999, so the text grows without
    // reallocating.
    text.reserve(entries * 56);
    // Testing before the decrement lets the unsigned index reach 0 and stop.
    for (std::size_t i = entries; i-- > 0;) {
        text += fmt::format("## [{}] - 2026-01-{:02}\n- Fixed issue {}.\n\n", version_of(i),
                            i % 28 + 1, i);
    }
    return text;
}

}  // namespace brox::bench
