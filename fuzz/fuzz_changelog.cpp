// CHANGELOG.md comes with the plugin and may be anything. The first two lines of the input
// choose the old and new versions (defaults when they are not versions), the rest is the file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "brox/changelog.h"
#include "fuzz_check.h"

namespace {

std::string_view take_line(std::string_view& text) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    return line;
}

brox::Version version_or(std::string_view text, std::string_view fallback) {
    if (auto version = brox::Version::parse(text)) return *version;
    return *brox::Version::parse(fallback);
}

// The step count by its plain definition: split into lines, take every "## [<version>]"
// heading, keep the distinct versions v with old < v <= new. An independent check of the
// faster count.
std::uint64_t plain_step_count(std::string_view text, const brox::Version& old_version,
                               const brox::Version& new_version) {
    std::vector<brox::Version> steps;
    while (!text.empty()) {
        std::string_view line = take_line(text);
        if (!line.starts_with("## [")) continue;
        std::size_t close = line.find(']');
        if (close == std::string_view::npos) continue;
        auto v = brox::Version::parse(line.substr(4, close - 4));
        if (v && old_version < *v && !(new_version < *v)) steps.push_back(*v);
    }
    std::sort(steps.begin(), steps.end());
    auto equal = [](const brox::Version& a, const brox::Version& b) {
        return brox::compare_precedence(a, b) == 0;
    };
    auto distinct = std::unique(steps.begin(), steps.end(), equal) - steps.begin();
    return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(distinct));
}

bool is_clean_date(const std::string& date) {
    return date == brox::kUnknownDate || brox::is_iso_date(date);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    brox::Version old_version = version_or(take_line(text), "1.10.5");
    brox::Version new_version = version_or(take_line(text), "1.10.10");
    brox::ChangelogSummary summary = brox::summarize_changelog(text, old_version, new_version);
    // At least one step, never more than the headings the text has room for ("## [0.0.1]" is ten
    // bytes), and only checked dates: these values go straight into the block the agent reads.
    FUZZ_CHECK(summary.step_count >= 1);
    FUZZ_CHECK(summary.step_count == plain_step_count(text, old_version, new_version));
    FUZZ_CHECK(summary.step_count == 1 || summary.step_count <= size / 10);
    FUZZ_CHECK(is_clean_date(summary.old_date));
    FUZZ_CHECK(is_clean_date(summary.new_date));
    return 0;
}
