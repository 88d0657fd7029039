// CHANGELOG.md comes with the plugin and may be anything. The first two lines of the input
// choose the old and new versions (defaults when they are not versions), the rest is the file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brox/changelog.h"
#include "brox/markdown_lines.h"
#include "brox/release_heading.h"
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

bool is_clean_date(const std::string& date) {
    return date == brox::kUnknownDate || brox::is_iso_date(date);
}

// The summary by its plain definition: split into every line, pass over fenced code and HTML
// comments, take every release heading, keep the distinct versions v with old < v <= new and
// the dates of the first heading of each version. An independent check of the count, which
// skips lines and counts without sorting while the headings descend.
brox::ChangelogSummary plain_summary(std::string_view text, const brox::Version& old_version,
                                     const brox::Version& new_version) {
    brox::ChangelogSummary summary;
    std::vector<brox::Version> steps;
    brox::VerbatimBlocks verbatim;
    while (!text.empty()) {
        std::string_view line = take_line(text);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (verbatim.takes(line)) continue;
        std::optional<brox::ReleaseHeading> heading = brox::parse_release_heading(line);
        if (!heading) continue;
        const brox::Version& v = heading->version;
        // Whatever the heading took comes from the line itself, and its date is checked.
        FUZZ_CHECK(line.find(v.text()) != std::string_view::npos);
        FUZZ_CHECK(heading->date.empty() || brox::is_iso_date(heading->date));
        summary.has_release_heading = true;
        std::string date =
            heading->date.empty() ? std::string(brox::kUnknownDate) : std::string(heading->date);
        if (!summary.old_listed && brox::compare_precedence(v, old_version) == 0) {
            summary.old_listed = true;
            summary.old_date = date;
        }
        if (!summary.new_listed && brox::compare_precedence(v, new_version) == 0) {
            summary.new_listed = true;
            summary.new_date = date;
        }
        if (old_version < v && !(new_version < v)) steps.push_back(v);
    }
    std::sort(steps.begin(), steps.end());
    auto equal = [](const brox::Version& a, const brox::Version& b) {
        return brox::compare_precedence(a, b) == 0;
    };
    auto distinct = std::unique(steps.begin(), steps.end(), equal) - steps.begin();
    summary.step_count = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(distinct));
    return summary;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    brox::Version old_version = version_or(take_line(text), "1.10.5");
    brox::Version new_version = version_or(take_line(text), "1.10.10");
    brox::ChangelogSummary summary = brox::summarize_changelog(text, old_version, new_version);
    brox::ChangelogSummary plain = plain_summary(text, old_version, new_version);
    // At least one step, never more than the headings the text has room for ("# 0.0.1" and its
    // line end are eight bytes), and only checked dates: these values go straight into the block
    // the agent reads.
    FUZZ_CHECK(summary.step_count >= 1);
    FUZZ_CHECK(summary.step_count == plain.step_count);
    FUZZ_CHECK(summary.step_count == 1 || summary.step_count <= (size + 1) / 8);
    FUZZ_CHECK(is_clean_date(summary.old_date));
    FUZZ_CHECK(is_clean_date(summary.new_date));
    FUZZ_CHECK(summary.old_date == plain.old_date && summary.new_date == plain.new_date);
    FUZZ_CHECK(summary.has_release_heading == plain.has_release_heading);
    FUZZ_CHECK(summary.old_listed == plain.old_listed && summary.new_listed == plain.new_listed);
    return 0;
}
