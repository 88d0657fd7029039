#include "brox/changelog/release_list.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "brox/changelog/blocks.h"
#include "brox/changelog/convention.h"
#include "brox/changelog/headings.h"
#include "brox/changelog/lines.h"
#include "brox/changelog/release_title.h"
#include "brox/sys/ascii.h"

namespace brox {
namespace {

// A heading or line that names a release, kept in a few bytes while the file's convention is
// decided: where its title and heading are, and what the convention decides on.
struct Candidate {
    std::uint32_t title_begin = 0;  // the title, or a release line's text after its marker
    std::uint32_t title_size = 0;
    std::uint32_t begin = 0;         // Release::begin
    std::uint32_t heading_size = 0;  // Release::heading's size
    std::uint32_t line = 0;          // Release::line
    ShapeId shape = kBareShape;
    std::uint8_t level = 0;
    bool group = false;  // a two-part version alone ("## 1.2"): it may head a group of 1.2.z

    std::string_view title(std::string_view text) const {
        return text.substr(title_begin, title_size);
    }
};

std::uint32_t offset_in(std::string_view text, std::string_view part) {
    return static_cast<std::uint32_t>(part.data() - text.data());
}

bool is_group_version(const VersionList& list) {
    const std::vector<ReleaseVersion>& v = list.versions;
    return v.size() == 1 && v[0].two_part && v[0].hotfix == 0 && !is_prerelease(v[0]);
}

Candidate candidate_of(std::string_view text, std::string_view title, std::string_view written,
                       std::size_t line, int level, const ReleaseTitle& read, ShapeId shape) {
    Candidate candidate;
    candidate.title_begin = offset_in(text, title);
    candidate.title_size = static_cast<std::uint32_t>(title.size());
    candidate.begin = offset_in(text, written);
    candidate.heading_size = static_cast<std::uint32_t>(written.size());
    candidate.line = static_cast<std::uint32_t>(line);
    candidate.shape = shape;
    candidate.level = static_cast<std::uint8_t>(level);
    candidate.group = level > 0 && is_group_version(read.versions);
    return candidate;
}

// The line under a release's heading: a setext heading's lines after its first, or the first
// non-blank line after the heading, unless the next release starts first.
std::string_view line_under(std::string_view text, const Release& release, std::size_t next_begin) {
    // A setext heading of several lines: the lines after the first, the underline left out.
    const std::string_view heading = release.heading;
    const std::size_t first_end = find_line_end(heading, 0);
    if (first_end < heading.size()) {
        const std::size_t rest = start_of_next_line(heading, first_end);
        std::size_t last = heading.size();
        while (last > rest && !is_line_end(heading[last - 1])) --last;
        std::string_view lines = heading.substr(rest, last - rest);
        while (!lines.empty() && is_line_end(lines.back())) lines.remove_suffix(1);
        if (!lines.empty()) return lines;
    }
    LineCursor lines(text.substr(0, next_begin),
                     start_of_next_line(text, release.begin + release.heading.size()));
    for (Line line; lines.next(line);) {
        if (!is_blank_line(line.text)) return line.text;
    }
    return {};
}

// Gives the releases to the visitor whole: each is completed (its end) once the next one begins,
// or the text ends.
class HandOut {
  public:
    HandOut(std::string_view text, ReleaseVisitor& visitor) : text_(text), visitor_(visitor) {}

    // The release that starts at `begin`, on line `line`, to be filled; the one before it is
    // given first.
    Release& next(std::size_t begin, std::size_t line) {
        if (pending_) give(begin, line);
        pending_ = true;
        release_.title = {};
        release_.level = 0;
        release_.not_released = false;
        release_.begin = begin;
        release_.line = line;
        return release_;
    }

    // The release begun last is given, ending with the text.
    void finish() {
        if (!pending_) return;
        pending_ = false;
        // The line after the last: past the last line's text when no line end closes it.
        const bool open_last_line = !text_.empty() && !is_line_end(text_.back());
        give(text_.size(), release_.line + count_line_ends(text_, release_.begin, text_.size()) +
                               (open_last_line ? 1 : 0));
    }

    // Whether the visitor has had every release so far as it wanted.
    bool complete() const { return wanted_; }

    void restart() {
        visitor_.restart();
        pending_ = false;
        wanted_ = true;
    }

  private:
    void give(std::size_t end, std::size_t end_line) {
        if (!wanted_) return;
        Release& r = release_;
        r.end = end;
        r.end_line = end_line;
        wanted_ = visitor_.visit(r);
    }

    std::string_view text_;
    ReleaseVisitor& visitor_;
    Release release_;
    bool pending_ = false;
    bool wanted_ = true;
};

// `release` as its title reads; the title's versions are swapped in, not copied.
void fill(Release& release, ReleaseTitle& read, std::string_view title, std::string_view heading,
          int level) {
    release.versions.swap(read.versions.versions);
    release.title = title;
    release.heading = heading;
    release.level = level;
    release.not_released = read.not_released;
}

// The headings, read once: the releases of the usual convention (bare versions at levels 1 to
// 3) are given as they come, and every heading that names a release is counted for the file's
// own convention. Two-part versions alone ("## 1.2") may head a group and are not given.
struct UsualReading {
    ConventionTally tally;
    bool bare_group = false;
};

UsualReading read_as_usual(std::string_view text, HandOut& out) {
    UsualReading reading;
    const Convention usual = Convention::usual();
    ReleaseTitle read;
    Headings headings(text);
    while (std::optional<Heading> heading = headings.next()) {
        if (!read_release_title(heading->title, read, TitleDate::skipped)) continue;
        const ShapeId shape = reading.tally.add(heading->level, 0, read.prefix);
        if (!usual.takes(heading->level, shape)) continue;
        if (is_group_version(read.versions)) {
            reading.bare_group = true;
            continue;
        }
        fill(out.next(offset_in(text, heading->lines), heading->line), read, heading->title,
             heading->lines, heading->level);
    }
    out.finish();
    return reading;
}

// The headings that name a release, each with its shape in `tally`, which counted them.
std::vector<Candidate> heading_candidates(std::string_view text, const ConventionTally& tally) {
    std::vector<Candidate> candidates;
    ReleaseTitle read;
    Headings headings(text);
    while (std::optional<Heading> heading = headings.next()) {
        if (!read_release_title(heading->title, read, TitleDate::skipped)) continue;
        candidates.push_back(candidate_of(text, heading->title, heading->lines, heading->line,
                                          heading->level, read, tally.shape_of(0, read.prefix)));
    }
    return candidates;
}

// The first lines of paragraphs and of list items that name a release, in a file without
// release headings, counted in `tally`.
std::vector<Candidate> line_candidates(std::string_view text, ConventionTally& tally) {
    std::vector<Candidate> candidates;
    ReleaseTitle read;
    VerbatimBlocks verbatim;
    bool block_start = true;
    // From the first line's text: a byte-order mark before it would hide a version or a title.
    LineCursor lines(text, text.size() - without_byte_order_mark(text).size());
    for (Line at; lines.next(at);) {
        const std::string_view line = at.text;
        if (verbatim.advance(line) || is_blank_line(line)) {
            block_start = true;
            continue;
        }
        const Indented indented = indentation(line);
        std::optional<ListItem> listed = list_item(line);
        if (listed && !listed->bullet()) listed.reset();
        const std::string_view item = listed ? listed->text : indented.rest;
        // A list item nested under another names none; a line indented as code names none.
        const bool may_name_one =
            (listed ? indented.columns <= 1 : block_start && indented.columns <= 3) &&
            !is_link_definition(item);
        if (may_name_one && !item.empty() && read_release_title(item, read, TitleDate::skipped)) {
            const ShapeId shape = tally.add(0, listed ? listed->marker : '\0', read.prefix);
            candidates.push_back(candidate_of(text, item, line, at.number, 0, read, shape));
        }
        // A heading or a rule ends the paragraph; a line under a list item continues it.
        block_start = indented.rest.front() == '#' || is_setext_underline(line);
    }
    return candidates;
}

// Whether `v` is a patch release of the group `group` ("X.Y", read as X.Y.0) names: X.Y.z,
// written with three numbers or more.
bool is_patch_of(const ReleaseVersion& group, const ReleaseVersion& v) {
    const std::string& g = group.version.text();
    const std::string& t = v.version.text();
    const std::size_t dot = g.rfind('.');
    return !v.two_part && t.size() > dot && t.compare(0, dot + 1, g, 0, dot + 1) == 0;
}

// The patch release a list item under the group heading of X.Y names: "- **.3**: ..." or
// "- X.Y.3 ...".
std::optional<ReleaseVersion> patch_item(std::string_view line, const ReleaseVersion& group) {
    constexpr std::size_t kEnough = 64;  // a marker, emphasis and a version fit
    const std::optional<ListItem> item = list_item(line.substr(0, kEnough));
    if (!item || item->column > 3 || item->text.empty() || !item->bullet()) {
        return std::nullopt;
    }
    const std::string_view text = item->text;
    std::size_t at = 0;
    while (at < text.size() && (is_blank(text[at]) || text[at] == '*' || text[at] == '_')) ++at;
    const std::string& g = group.version.text();
    std::optional<VersionList> list;
    if (at + 1 < text.size() && text[at] == '.' && is_digit(text[at + 1])) {
        list = read_version(g.substr(0, g.rfind('.')) + std::string(text.substr(at)));
    } else {
        list = read_version(text.substr(at));
    }
    if (!list || !is_patch_of(group, list->versions[0])) {
        return std::nullopt;
    }
    return std::move(list->versions[0]);
}

// Whether a deeper release heading, before the next at the group's level or above, names a
// patch release of the group the candidate `at` names.
bool heads_deeper_patches(std::string_view text, const std::vector<Candidate>& candidates,
                          const std::vector<bool>& taken, std::size_t at,
                          const ReleaseVersion& group) {
    ReleaseTitle deeper;
    for (std::size_t j = at + 1; j < candidates.size(); ++j) {
        if (!taken[j]) continue;
        if (candidates[j].level <= candidates[at].level) return false;
        if (!read_release_title(candidates[j].title(text), deeper, TitleDate::skipped)) continue;
        for (const ReleaseVersion& v : deeper.versions.versions) {
            if (is_patch_of(group, v)) return true;
        }
    }
    return false;
}

// The words of a prefix in lower case, split at blanks.
std::vector<std::string> words_of(std::string_view prefix) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at < prefix.size();) {
        while (at < prefix.size() && is_blank(prefix[at])) ++at;
        std::string word;
        while (at < prefix.size() && !is_blank(prefix[at])) word += to_lower(prefix[at++]);
        if (!word.empty()) words.push_back(std::move(word));
    }
    return words;
}

// Whether every word of `part` is one of `whole`'s, in the same order: "changes in" of
// "changes in version", and no words of any.
bool is_part_of(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    std::size_t at = 0;
    for (const std::string& word : part) {
        while (at < whole.size() && whole[at] != word) ++at;
        if (at == whole.size()) return false;
        ++at;
    }
    return true;
}

// The candidates the file's convention takes, and those written as a part of it: a heading
// at the level of the releases around it whose words before the version are a part of the
// convention's, or none, is a release of a file whose style changed over the years ("# Changes
// in 2.1.0" above "# Changes in version 2.0.3"), when its version fits between theirs. The
// headings written so whose version does not fit are `left_out`, when asked for.
std::vector<bool> taken_by(std::string_view text, const std::vector<Candidate>& candidates,
                           const Convention& convention, std::vector<std::size_t>* left_out) {
    std::vector<bool> taken(candidates.size());
    std::optional<std::size_t> first;
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        taken[i] = convention.takes(candidates[i].level, candidates[i].shape);
        if (!taken[i]) continue;
        if (!first) first = i;
        last = i;
    }
    if (convention.place != Convention::Place::headings || convention.shape == kBareShape ||
        !first) {
        return taken;
    }
    ReleaseTitle read;
    if (!read_release_title(candidates[*first].title(text), read, TitleDate::skipped)) {
        return taken;
    }
    const std::vector<std::string> words = words_of(read.prefix);
    // The versions of the file's releases descend, newest first, unless its first is older than
    // its last.
    std::vector<ReleaseVersion> bounds;
    for (const std::size_t i : {*first, *last}) {
        read_release_title(candidates[i].title(text), read, TitleDate::skipped);
        bounds.push_back(read.versions.versions[0]);
    }
    const bool ascending = compare_versions(bounds[0], bounds[1]) < 0;
    // The nearest candidates the convention takes before and after each one, found in one pass
    // each way, so that a long file of headings costs no more than their number.
    constexpr std::size_t kNone = SIZE_MAX;
    std::vector<std::size_t> above(candidates.size(), kNone);
    std::vector<std::size_t> below(candidates.size(), kNone);
    for (std::size_t i = 1, last_taken = taken[0] ? 0 : kNone; i < candidates.size(); ++i) {
        above[i] = last_taken;
        if (taken[i]) last_taken = i;
    }
    for (std::size_t i = candidates.size() - 1, next_taken = kNone; i-- > 0;) {
        if (taken[i + 1]) next_taken = i + 1;
        below[i] = next_taken;
    }
    auto version_of = [&](std::size_t i) {
        read_release_title(candidates[i].title(text), read, TitleDate::skipped);
        return read.versions.versions[0];
    };
    // Newest first: older than the release above it, newer than the one below it.
    const int order = ascending ? -1 : 1;
    std::vector<std::size_t> admitted;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (taken[i] || candidates[i].level == 0) continue;
        if (!read_release_title(candidates[i].title(text), read, TitleDate::skipped) ||
            !is_part_of(words_of(read.prefix), words)) {
            continue;
        }
        const ReleaseVersion version = read.versions.versions[0];
        const int level = candidates[i].level;
        const bool level_fits = (above[i] != kNone && candidates[above[i]].level == level) ||
                                (below[i] != kNone && candidates[below[i]].level == level);
        const bool fits =
            (above[i] == kNone || compare_versions(version_of(above[i]), version) * order > 0) &&
            (below[i] == kNone || compare_versions(version, version_of(below[i])) * order > 0);
        if (level_fits && fits) {
            admitted.push_back(i);
        } else if (level_fits && left_out != nullptr) {
            left_out->push_back(i);
        }
    }
    for (const std::size_t i : admitted) taken[i] = true;
    return taken;
}

// The releases of the candidates `convention` takes, in file order. A two-part version that
// heads a group gives the group's releases instead: its deeper headings, or its list items.
void hand_out_taken(std::string_view text, const std::vector<Candidate>& candidates,
                    const Convention& convention, HandOut& out) {
    const std::vector<bool> taken = taken_by(text, candidates, convention, nullptr);
    ReleaseTitle read;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!taken[i]) continue;
        const Candidate& c = candidates[i];
        if (!read_release_title(c.title(text), read, TitleDate::skipped)) continue;
        const std::string_view heading = text.substr(c.begin, c.heading_size);
        if (c.group) {
            const ReleaseVersion group = read.versions.versions[0];
            if (heads_deeper_patches(text, candidates, taken, i, group)) continue;
            // Its list items stand before the next release heading, of any level.
            std::size_t next = i + 1;
            while (next < candidates.size() && !taken[next]) ++next;
            const std::size_t next_begin =
                next < candidates.size() ? candidates[next].begin : text.size();
            LineCursor lines(text.substr(0, next_begin),
                             start_of_next_line(text, c.begin + c.heading_size),
                             c.line + lines_in(heading));
            bool any = false;
            for (Line line; lines.next(line);) {
                if (std::optional<ReleaseVersion> patch = patch_item(line.text, group)) {
                    Release& item = out.next(line.begin, line.number);
                    item.versions.clear();
                    item.versions.push_back(std::move(*patch));
                    item.heading = line.text;
                    any = true;
                }
            }
            if (any) continue;
        }
        fill(out.next(c.begin, c.line), read, c.title(text), heading, c.level);
    }
    out.finish();
}

}  // namespace

ReleaseDate release_date(std::string_view text, const Release& release) {
    ReleaseDate out;
    ReleaseTitle read;
    if (!release.title.empty() && read_release_title(release.title, read)) {
        out.date = read.date;
        out.unread = read.unread_date;
    }
    if (out.date || !out.unread.empty()) out.line = release.line;
    if (out.date) return out;
    const std::string_view line = line_under(text, release, release.end);
    const LineDate under = read_line_date(line);
    if (under.date) {
        out.date = under.date;
        out.unread = {};
    } else if (out.unread.empty()) {
        out.unread = under.unread_date;
    }
    const std::string_view heading = release.heading;
    out.unread_under = !out.unread.empty() && out.unread.data() >= heading.data() + heading.size();
    // The line of the date read under the heading, or of the unread one wherever it stands (a
    // setext heading's title may run over several lines).
    const char* at = nullptr;
    if (under.date) {
        at = line.data();
    } else if (out.line == 0 && !out.unread.empty()) {
        at = out.unread.data();
    }
    if (at != nullptr) {
        out.line = release.line +
                   count_line_ends(text, release.begin, static_cast<std::size_t>(at - text.data()));
    }
    return out;
}

namespace {

class Collector : public ReleaseVisitor {
  public:
    bool visit(const Release& release) override {
        releases.push_back(release);
        return true;
    }
    void restart() override { releases.clear(); }

    std::vector<Release> releases;
};

}  // namespace

void visit_releases(std::string_view text, ReleaseVisitor& visitor) {
    // Offsets are kept in 32 bits; a changelog is read up to 16 MiB.
    text = text.substr(0, std::numeric_limits<std::uint32_t>::max());
    HandOut out(text, visitor);
    // Most files keep to the usual convention: their releases are given in the one reading
    // that learns the file's own, and nothing is kept of them.
    const UsualReading usual = read_as_usual(text, out);
    Convention convention = usual.tally.of_headings();
    if (convention == Convention::usual() && !usual.bare_group && out.complete()) return;
    // Given again as the file's convention has them, and once more for a visitor that asks.
    std::vector<Candidate> candidates;
    ConventionTally lines;
    if (convention.place == Convention::Place::headings) {
        candidates = heading_candidates(text, usual.tally);
    } else {
        candidates = line_candidates(text, lines);
        convention = lines.of_lines();
    }
    for (int round = 0; round < 2; ++round) {
        out.restart();
        hand_out_taken(text, candidates, convention, out);
        if (out.complete()) return;
    }
}

std::vector<Release> read_releases(std::string_view text) {
    Collector collector;
    visit_releases(text, collector);
    return std::move(collector.releases);
}

std::vector<LeftOutHeading> left_out_headings(std::string_view text) {
    text = text.substr(0, std::numeric_limits<std::uint32_t>::max());
    Collector ignored;
    HandOut out(text, ignored);
    const UsualReading usual = read_as_usual(text, out);
    const Convention convention = usual.tally.of_headings();
    std::vector<LeftOutHeading> left_out;
    if (convention.place != Convention::Place::headings) return left_out;
    const std::vector<Candidate> candidates = heading_candidates(text, usual.tally);
    std::vector<std::size_t> indices;
    taken_by(text, candidates, convention, &indices);
    for (const std::size_t i : indices) {
        const Candidate& c = candidates[i];
        left_out.push_back({text.substr(c.begin, c.heading_size), c.line});
    }
    return left_out;
}

}  // namespace brox
