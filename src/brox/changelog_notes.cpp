#include "brox/changelog_notes.h"

#include <algorithm>

namespace brox {
namespace {

// The lines of `section` as [start, end) byte offsets, line ends left out.
struct Line {
    std::size_t start;
    std::size_t end;   // without the line end
    std::size_t next;  // where the next line starts
};

// Lines end at LF, CRLF or a lone CR, as everywhere in a changelog.
std::size_t next_line(std::string_view text, std::size_t end) {
    if (end >= text.size()) return end;
    return text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;
}

std::vector<Line> lines_of(std::string_view text) {
    std::vector<Line> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = at;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        const std::size_t next = next_line(text, end);
        lines.push_back({at, end, next});
        at = next;
    }
    return lines;
}

bool is_blank_line(std::string_view line) {
    for (char c : line) {
        if (c != ' ' && c != '\t') return false;
    }
    return true;
}

// "[1.2.0]: https://...": the link reference definitions Keep a Changelog ends a file with.
bool is_link_definition(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size() && at < 3 && line[at] == ' ') ++at;
    if (at >= line.size() || line[at] != '[') return false;
    const std::size_t close = line.find("]:", at);
    return close != std::string_view::npos && close > at + 1;
}

// An ATX heading of a level higher than `level` (fewer "#"): a group heading such as "## 6.x"
// that stands between the last release of a group and the next release.
bool is_shallower_heading(std::string_view line, int level) {
    std::size_t at = 0;
    while (at < line.size() && at < 3 && line[at] == ' ') ++at;
    std::size_t hashes = 0;
    while (at + hashes < line.size() && line[at + hashes] == '#') ++hashes;
    if (hashes == 0 || hashes > 6) return false;
    if (at + hashes < line.size() && line[at + hashes] != ' ' && line[at + hashes] != '\t') {
        return false;
    }
    return static_cast<int>(hashes) < level;
}

// The release's section as written, without what closes it but belongs to no release: blank
// lines, link reference definitions, and headings of groups above the release's level.
std::string_view trimmed_section(std::string_view text, const Release& release) {
    const std::string_view span = text.substr(release.begin, release.end - release.begin);
    const std::vector<Line> lines = lines_of(span);
    std::size_t keep = lines.size();
    while (keep > 1) {
        const Line& last = lines[keep - 1];
        const std::string_view line = span.substr(last.start, last.end - last.start);
        if (is_blank_line(line) || is_link_definition(line) ||
            (release.level > 1 && is_shallower_heading(line, release.level))) {
            --keep;
            continue;
        }
        break;
    }
    return keep == 0 ? span : span.substr(0, lines[keep - 1].next);
}

// How many lines `text` holds, a last one without a line end included.
std::size_t lines_in(std::string_view text) {
    return lines_of(text).size();
}

std::string text_of(const ReleaseVersion& version) {
    return version.version.text();
}

}  // namespace

ChangelogNotes notes_between(std::string_view text, const Version& from, const Version& to,
                             bool highlights) {
    ChangelogNotes notes;
    const std::vector<Release> releases = read_releases(text);
    notes.has_releases = !releases.empty();
    const ReleaseRange range = releases_between(releases, from, to);
    notes.step_count = range.step_count;
    notes.from_listed = range.old_release.has_value();
    notes.to_listed = range.new_release.has_value();
    for (std::size_t index : range.counted) {
        const Release& release = releases[index];
        NotedRelease noted;
        for (const ReleaseVersion& version : release.versions) {
            noted.versions.push_back(text_of(version));
        }
        noted.date = release.date;
        noted.heading = release.heading;
        noted.line = release.line;
        noted.section = trimmed_section(text, release);
        noted.end_line = release.line + lines_in(noted.section) - 1;
        // The heading's own line end belongs to it, not to the body.
        const std::size_t body_start =
            std::min(next_line(noted.section, static_cast<std::size_t>(release.heading.data() +
                                                                       release.heading.size() -
                                                                       noted.section.data())),
                     noted.section.size());
        noted.body = noted.section.substr(body_start);
        noted.body_line = release.line + lines_in(noted.section.substr(0, body_start));
        noted.sections = split_release_body(noted.body);
        if (highlights) noted.highlights = select_highlights(noted.body, noted.sections);
        notes.releases.push_back(std::move(noted));
    }
    if (notes.releases.empty()) {
        const ReleaseVersion* below = nullptr;
        const ReleaseVersion* above = nullptr;
        for (const Release& release : releases) {
            for (const ReleaseVersion& version : release.versions) {
                if (compare_versions(version, from) <= 0) {
                    if (below == nullptr || compare_versions(*below, version) < 0) below = &version;
                } else if (compare_versions(version, to) > 0) {
                    if (above == nullptr || compare_versions(version, *above) < 0) above = &version;
                }
            }
        }
        if (below != nullptr) notes.nearest_below = text_of(*below);
        if (above != nullptr) notes.nearest_above = text_of(*above);
    }
    return notes;
}

}  // namespace brox
