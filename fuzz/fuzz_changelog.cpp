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
#include "brox/release_date.h"
#include "brox/release_heading.h"
#include "fuzz_check.h"

namespace {

std::string_view take_line(std::string_view& text) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    return line;
}

// The next line of a document, whose lines end at LF, CRLF or a lone CR.
std::string_view take_document_line(std::string_view& text) {
    std::size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos) {
        text = {};
        return line;
    }
    std::size_t next = end + 1;
    if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    text.remove_prefix(next);
    return line;
}

brox::Version version_or(std::string_view text, std::string_view fallback) {
    if (auto version = brox::Version::parse(text)) return *version;
    return *brox::Version::parse(fallback);
}

bool is_clean_date(const std::string& date) {
    return date == brox::kUnknownDate || brox::is_iso_date(date);
}

bool same_headings(const std::vector<brox::Heading>& a, const std::vector<brox::Heading>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.level == y.level && x.title.data() == y.title.data() &&
               x.title.size() == y.title.size();
    });
}

struct PlainReading {
    std::vector<brox::Heading> headings;
    brox::ChangelogSummary summary;
};

// The headings and the summary by their plain definition: skip a byte-order mark, split into
// every line, pass over fenced code and HTML comments, give every other line to the paragraph
// reading, take every release heading and every version it names, keep the distinct versions
// v with old < v <= new (pre-releases other than new only after a pre-release), and the dates
// of the first heading of each version. An independent check of the scanner, which skips lines
// and reads those above an underline only when it meets one, and of the count, which counts
// without sorting while the headings descend.
PlainReading plain_reading(std::string_view text, const brox::Version& old_version,
                           const brox::Version& new_version) {
    PlainReading reading;
    brox::ChangelogSummary& summary = reading.summary;
    std::vector<brox::Version> steps;
    brox::VerbatimBlocks verbatim;
    brox::Paragraphs paragraphs;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    while (!text.empty()) {
        std::string_view line = take_document_line(text);
        if (verbatim.takes(line)) {
            paragraphs.interrupt();
            continue;
        }
        std::optional<brox::Heading> heading = paragraphs.take(line);
        if (!heading) continue;
        reading.headings.push_back(*heading);
        std::optional<brox::ReleaseHeading> release = brox::parse_release_heading(*heading);
        if (!release) continue;
        // Whatever the heading took comes from its title, and its date is a real day.
        FUZZ_CHECK(!release->date || brox::is_iso_date(brox::iso_text(*release->date)));
        FUZZ_CHECK(release->unread_date.empty() ||
                   (!release->date && brox::has_year(release->unread_date) &&
                    heading->title.find(release->unread_date) != std::string_view::npos));
        std::vector<brox::Version> versions = {release->version};
        versions.insert(versions.end(), release->more_versions.begin(),
                        release->more_versions.end());
        summary.has_release_heading = true;
        std::string date =
            release->date ? brox::iso_text(*release->date) : std::string(brox::kUnknownDate);
        std::string unread_date(release->unread_date);
        for (const brox::Version& v : versions) {
            FUZZ_CHECK(heading->title.find(v.text()) != std::string_view::npos);
            if (!summary.old_listed && brox::compare_precedence(v, old_version) == 0) {
                summary.old_listed = true;
                summary.old_date = date;
                summary.old_unread_date = unread_date;
            }
            if (!summary.new_listed && brox::compare_precedence(v, new_version) == 0) {
                summary.new_listed = true;
                summary.new_date = date;
                summary.new_unread_date = unread_date;
            }
            bool in_range = old_version < v && !(new_version < v);
            bool seen_kind = old_version.is_prerelease() || !v.is_prerelease() ||
                             brox::compare_precedence(v, new_version) == 0;
            if (in_range && seen_kind) steps.push_back(v);
        }
    }
    std::sort(steps.begin(), steps.end());
    auto equal = [](const brox::Version& a, const brox::Version& b) {
        return brox::compare_precedence(a, b) == 0;
    };
    auto distinct = std::unique(steps.begin(), steps.end(), equal) - steps.begin();
    summary.step_count = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(distinct));
    return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    brox::Version old_version = version_or(take_line(text), "1.10.5");
    brox::Version new_version = version_or(take_line(text), "1.10.10");

    std::vector<brox::Heading> headings;
    brox::Headings scanner(text);
    while (std::optional<brox::Heading> heading = scanner.next()) headings.push_back(*heading);
    PlainReading plain = plain_reading(text, old_version, new_version);
    FUZZ_CHECK(same_headings(headings, plain.headings));

    brox::ChangelogSummary summary = brox::summarize_changelog(text, old_version, new_version);
    // At least one step, never more than the versions the text has room for ("# 0.0.1" and its
    // line end are eight bytes, and each more version in one heading, "/0.0.2", six), and only
    // checked dates: these values go straight into the block the agent reads.
    FUZZ_CHECK(summary.step_count >= 1);
    FUZZ_CHECK(summary.step_count == plain.summary.step_count);
    FUZZ_CHECK(summary.step_count == 1 || summary.step_count <= size / 6);
    FUZZ_CHECK(is_clean_date(summary.old_date));
    FUZZ_CHECK(is_clean_date(summary.new_date));
    FUZZ_CHECK(summary.old_date == plain.summary.old_date &&
               summary.new_date == plain.summary.new_date);
    FUZZ_CHECK(summary.old_unread_date == plain.summary.old_unread_date &&
               summary.new_unread_date == plain.summary.new_unread_date);
    FUZZ_CHECK(summary.has_release_heading == plain.summary.has_release_heading);
    FUZZ_CHECK(summary.old_listed == plain.summary.old_listed &&
               summary.new_listed == plain.summary.new_listed);
    // What is said on stderr quotes the changelog, escaped: no control character reaches the
    // terminal.
    for (char c : brox::describe_changelog_shortfall(summary, old_version, new_version)) {
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != '\x7f');
    }
    return 0;
}
