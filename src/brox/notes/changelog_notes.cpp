#include "brox/notes/changelog_notes.h"

#include <algorithm>
#include <set>

#include "brox/changelog/blocks.h"
#include "brox/changelog/lines.h"
#include "brox/sys/ascii.h"

namespace brox {
namespace {

// The lines of `text`, in order.
std::vector<Line> lines_of(std::string_view text) {
    std::vector<Line> lines;
    LineCursor cursor(text);
    for (Line line; cursor.next(line);) lines.push_back(line);
    return lines;
}

// An ATX heading of a level higher than `level` (fewer "#"): a group heading such as "## 6.x"
// that stands between the last release of a group and the next release. A release on a line
// of its own (level 0) stands below every heading.
bool is_shallower_heading(std::string_view line, int level) {
    const std::optional<Heading> heading = parse_atx_heading(line);
    return heading && (level == 0 || heading->level < level);
}

// The release's section as written, without what closes it but belongs to no release: blank
// lines, link reference definitions, thematic breaks set between releases, and headings of
// groups above the release's level.
std::string_view trimmed_section(std::string_view text, const Release& release) {
    const std::string_view span = text.substr(release.begin, release.end - release.begin);
    const std::vector<Line> lines = lines_of(span);
    // The heading stays, a setext heading's underline too.
    const std::size_t heading_lines = std::max<std::size_t>(1, lines_in(release.heading));
    std::size_t keep = lines.size();
    while (keep > heading_lines) {
        const std::string_view line = lines[keep - 1].text;
        // Under a line of text, "---" underlines a heading: a break only after a blank line.
        // "---", "* * *", "___": a thematic break, which a file may set between its releases.
        const bool rule = is_thematic_break(line) && is_blank_line(lines[keep - 2].text);
        if (is_blank_line(line) || is_link_definition(line) || rule ||
            (release.level != 1 && is_shallower_heading(line, release.level))) {
            --keep;
            continue;
        }
        break;
    }
    return keep == 0 ? span : span.substr(0, lines[keep - 1].next);
}

struct VersionLess {
    bool operator()(const ReleaseVersion& a, const ReleaseVersion& b) const {
        return compare_versions(a, b) < 0;
    }
};

// Whether a counted release names no version in the range that an earlier one of the notes does
// not: a release listed twice ("## 2.0.2" and again "## 2.0.2"), which the notice counts once.
// `named` holds the versions in the range the notes' releases name so far, and gains this one's.
bool repeats(const Release& release, const Version& from, const Version& to,
             std::set<ReleaseVersion, VersionLess>& named) {
    bool repeated = true;
    for (const ReleaseVersion& version : release.versions) {
        if (compare_versions(version, from) <= 0 || compare_versions(version, to) > 0) continue;
        if (named.insert(version).second) repeated = false;
    }
    return repeated;
}

std::string lower_case(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = to_lower(c);
    return out;
}

std::vector<LinkDefinition> link_definitions(std::string_view text) {
    std::vector<LinkDefinition> definitions;
    VerbatimBlocks verbatim;
    LineCursor cursor(text);
    for (Line line; cursor.next(line);) {
        if (verbatim.advance(line.text) || !is_link_definition(line.text)) continue;
        const std::size_t open = line.text.find('[');
        const std::size_t close = line.text.find("]:", open);
        definitions.push_back(
            {lower_case(line.text.substr(open + 1, close - open - 1)), line.text});
    }
    return definitions;
}

}  // namespace

NotedRelease note_release(std::string_view text, const Release& release, bool highlights) {
    NotedRelease noted;
    for (const ReleaseVersion& version : release.versions) {
        noted.versions.push_back(version_text(version));
    }
    const ReleaseDate date = release_date(text, release);
    noted.date = date.date;
    noted.unread_date = date.unread;
    noted.unread_date_under = date.unread_under;
    noted.heading = release.heading;
    noted.line = release.line;
    noted.section = trimmed_section(text, release);
    noted.end_line = release.line + lines_in(noted.section) - 1;
    // The heading's own line end belongs to it, not to the body.
    const std::size_t body_start =
        std::min(start_of_next_line(noted.section, static_cast<std::size_t>(release.heading.data() +
                                                                            release.heading.size() -
                                                                            noted.section.data())),
                 noted.section.size());
    noted.body = noted.section.substr(body_start);
    noted.body_line = release.line + lines_in(noted.section.substr(0, body_start));
    noted.sections = split_release_body(noted.body);
    if (highlights) noted.highlights = select_highlights(noted.body, noted.sections);
    return noted;
}

std::vector<std::string_view> links_used(std::string_view printed,
                                         const std::vector<LinkDefinition>& definitions) {
    std::set<std::string> labels;
    for (std::size_t open = printed.find('['); open != std::string_view::npos;
         open = printed.find('[', open + 1)) {
        const std::size_t close = printed.find_first_of("[]", open + 1);
        if (close == std::string_view::npos || printed[close] != ']' || close - open > 1000) {
            continue;
        }
        labels.insert(lower_case(printed.substr(open + 1, close - open - 1)));
    }
    std::vector<std::string_view> used;
    std::set<std::string_view> seen;
    for (const LinkDefinition& definition : definitions) {
        if (!labels.contains(definition.label) || !seen.insert(definition.line).second) continue;
        if (printed.find(definition.line) != std::string_view::npos) continue;
        // The first definition of a label is the one Markdown uses.
        if (std::any_of(used.begin(), used.end(), [&](std::string_view line) {
                return lower_case(line).starts_with("[" + definition.label + "]");
            })) {
            continue;
        }
        used.push_back(definition.line);
    }
    return used;
}

ChangelogNotes notes_between(std::string_view text, const Version& from, const Version& to,
                             bool highlights) {
    ChangelogNotes notes;
    const CountedTransition counted = count_transition(text, from, to, Counted::kept);
    notes.has_releases = counted.has_releases;
    if (counted.has_releases) notes.definitions = link_definitions(text);
    notes.step_count = counted.range.step_count;
    notes.from_listed = counted.range.old_release.has_value();
    notes.to_listed = counted.range.new_release.has_value();
    std::set<ReleaseVersion, VersionLess> named;
    for (std::size_t k = 0; k < counted.releases.size(); ++k) {
        const Release& release = counted.releases[k];
        if (repeats(release, from, to, named)) {
            std::vector<std::string> versions;
            for (const ReleaseVersion& version : release.versions) {
                versions.push_back(version_text(version));
            }
            notes.repeated.push_back({std::move(versions), release.line});
            continue;
        }
        notes.releases.push_back(note_release(text, release, highlights));
        notes.releases.back().counted = counted.counts[k];
    }
    if (notes.releases.empty()) {
        // Only to name the nearest: every release of the file, read again.
        const std::vector<Release> releases = read_releases(text);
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
        if (below != nullptr) notes.nearest_below = version_text(*below);
        if (above != nullptr) notes.nearest_above = version_text(*above);
    }
    return notes;
}

}  // namespace brox
