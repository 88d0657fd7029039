#include "brox/changelog/release_list.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#include "brox/changelog/blocks.h"
#include "brox/changelog/headings.h"
#include "brox/changelog/lines.h"
#include "brox/changelog/release_heading.h"
#include "brox/sys/ascii.h"

namespace brox {
namespace {

constexpr int kDeepestLevelAlwaysRead = 3;
constexpr int kDeepestLevel = 6;
// Shapes beyond this many distinct ones are none a file's releases share, and are not counted
// one by one: a hostile file of headings that each have words of their own costs no more.
constexpr std::uint32_t kMaxShapes = 256;
constexpr std::uint32_t kBare = 0;  // the shape of a bare heading, or of a paragraph's line
constexpr std::uint32_t kOtherShape = std::numeric_limits<std::uint32_t>::max();

// What the file's convention is decided on, for each heading or line that names a release, in a
// few bytes: the scan keeps one for every heading of a long changelog, and reads the titles of
// those it takes a second time only where the file's convention asks for it.
struct Seen {
    std::uint32_t title_begin = 0;  // the title, or a release line's text after its marker
    std::uint32_t title_size = 0;
    std::uint32_t begin = 0;         // Release::begin
    std::uint32_t heading_size = 0;  // Release::heading's size
    std::uint32_t shape = kBare;
    std::uint8_t level = 0;
    bool group_version = false;  // a two-part version alone ("## 1.2"): it may head a group
};

std::uint32_t offset_in(std::string_view text, std::string_view part) {
    return static_cast<std::uint32_t>(part.data() - text.data());
}

std::string_view part_of(std::string_view text, std::uint32_t begin, std::uint32_t size) {
    return text.substr(begin, size);
}

bool is_group_version(const VersionList& list) {
    const std::vector<ReleaseVersion>& v = list.versions;
    return list.keys.empty() && v.size() == 1 && v[0].two_part && v[0].hotfix == 0 &&
           !is_prerelease(v[0]);
}

// Whether `v` is a patch release of the group `group` ("X.Y", read as X.Y.0) names: X.Y.z,
// written with three numbers or more.
bool is_patch_of(const ReleaseVersion& group, const ReleaseVersion& v) {
    const std::string& g = group.version.text();
    const std::string& t = v.version.text();
    const std::size_t dot = g.rfind('.');
    return !v.two_part && t.size() > dot && t.compare(0, dot + 1, g, 0, dot + 1) == 0;
}

// The shapes of the file's candidates, and how many share each.
class Shapes {
  public:
    // The shape of a candidate with list marker `marker` (0 for none) and words `prefix` before
    // its version; words are compared in lower case.
    std::uint32_t shape_of(char marker, std::string_view prefix) {
        if (marker == 0 && prefix.empty()) {
            ++bare_count_;
            return kBare;
        }
        std::string key(1, marker);
        for (char c : prefix) key += to_lower(c);
        auto found = ids_.find(key);
        if (found == ids_.end()) {
            if (ids_.size() == kMaxShapes) return kOtherShape;
            found =
                ids_.emplace(std::move(key), static_cast<std::uint32_t>(counts_.size() + 1)).first;
            counts_.push_back(0);
            has_words_.push_back(!prefix.empty());
        }
        ++counts_[found->second - 1];
        return found->second;
    }

    // The file's own shape: the words before the version that most of the candidates share,
    // when at least two share them and they outnumber those of the most common shape without
    // words; else that shape. Nothing (kOtherShape) when fewer than `least` have it.
    std::uint32_t chosen(std::size_t least) const {
        std::uint32_t best_named = kOtherShape;
        std::size_t named = 0;
        std::uint32_t best_bare = kBare;
        std::size_t bare = bare_count_;
        for (std::uint32_t id = 1; id <= counts_.size(); ++id) {
            const std::size_t n = counts_[id - 1];
            if (has_words_[id - 1] ? n > named : n > bare) {
                (has_words_[id - 1] ? best_named : best_bare) = id;
                (has_words_[id - 1] ? named : bare) = n;
            }
        }
        const bool by_name = named >= 2 && named > bare;
        if ((by_name ? named : bare) < least) return kOtherShape;
        return by_name ? best_named : best_bare;
    }

  private:
    std::unordered_map<std::string, std::uint32_t> ids_;
    std::vector<std::size_t> counts_;  // by id - 1
    std::vector<bool> has_words_;      // by id - 1
    std::size_t bare_count_ = 0;
};

Seen seen_of(std::string_view text, std::string_view title, std::string_view written, int level,
             const ReleaseTitle& read, std::uint32_t shape) {
    Seen seen;
    seen.title_begin = offset_in(text, title);
    seen.title_size = static_cast<std::uint32_t>(title.size());
    seen.begin = offset_in(text, written);
    seen.heading_size = static_cast<std::uint32_t>(written.size());
    seen.shape = shape;
    seen.level = static_cast<std::uint8_t>(level);
    seen.group_version = level > 0 && is_group_version(read.versions);
    return seen;
}

// `release` as `read` and `seen` have it; its versions' vector is swapped in, not copied.
void fill_release(std::string_view text, const Seen& seen, ReleaseTitle& read, Release& release) {
    release.versions.swap(read.versions.versions);
    release.date = read.date;
    release.unread_date = read.unread_date;
    release.heading = part_of(text, seen.begin, seen.heading_size);
    release.level = seen.level;
    release.not_released = read.not_released;
    release.begin = seen.begin;
    release.end = 0;
    release.line = 0;
    release.end_line = 0;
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

// Visits releases in file order, counting them, and asks for a second round at most once.
class Visits {
  public:
    explicit Visits(ReleaseVisitor& visitor) : visitor_(visitor), keys_(visitor.wants_keys()) {}

    // Whether the visitor takes plain versions as keys.
    bool keys() const { return keys_; }
    void visit(const Release& release, const std::vector<VersionKey>& keys) {
        if (!wanted_) return;
        const bool more =
            keys_ ? visitor_.visit_keyed(next_, release, keys) : visitor_.visit(next_, release);
        ++next_;
        if (!more) wanted_ = false;
    }
    // Whether the visitor has had every release so far as it wanted.
    bool complete() const { return wanted_; }
    void restart() {
        visitor_.restart();
        next_ = 0;
        wanted_ = true;
    }

  private:
    ReleaseVisitor& visitor_;
    const bool keys_;
    std::size_t next_ = 0;
    bool wanted_ = true;
};

// The candidates the file's convention takes, in file order, each given as a release; a
// two-part version heading a group gives the group's releases instead.
void visit_taken(std::string_view text, const std::vector<Seen>& seen,
                 const std::vector<bool>& taken, Visits& visits, bool with_dates) {
    ReleaseTitle read;
    ReleaseTitle deeper;
    Release release;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (!taken[i]) continue;
        const Seen& s = seen[i];
        std::size_t next = i + 1;
        while (next < seen.size() && !taken[next]) ++next;
        const std::size_t next_begin = next < seen.size() ? seen[next].begin : text.size();
        if (!read_release_title(part_of(text, s.title_begin, s.title_size), read, with_dates,
                                visits.keys())) {
            continue;
        }
        if (s.group_version) {
            // A deeper release heading of one of its patch releases makes it a group's.
            const ReleaseVersion group = read.versions.versions[0];
            bool heads_group = false;
            for (std::size_t j = i + 1; j < seen.size() && !heads_group; ++j) {
                if (!taken[j]) continue;
                if (seen[j].level <= s.level) break;
                if (!read_release_title(part_of(text, seen[j].title_begin, seen[j].title_size),
                                        deeper, false)) {
                    continue;
                }
                for (const ReleaseVersion& v : deeper.versions.versions) {
                    heads_group = heads_group || is_patch_of(group, v);
                }
            }
            if (heads_group) continue;
            // Its list items stand before the next release heading, of any level.
            bool any = false;
            LineCursor lines(text.substr(0, next_begin),
                             start_of_next_line(text, s.begin + s.heading_size));
            for (Line line; lines.next(line);) {
                if (std::optional<ReleaseVersion> patch = patch_item(line.text, group)) {
                    Release item;
                    item.versions.push_back(std::move(*patch));
                    item.heading = line.text;
                    item.begin = line.begin;
                    visits.visit(item, {});
                    any = true;
                }
            }
            if (any) continue;
        }
        fill_release(text, s, read, release);
        visits.visit(release, read.versions.keys);
        release.versions.swap(read.versions.versions);
    }
}

// Which candidates of a file without release headings are its release lines.
std::vector<bool> taken_lines(const std::vector<Seen>& seen, const Shapes& shapes) {
    // A version at the start of one line may be a chance; a file's releases are several.
    const std::uint32_t chosen = shapes.chosen(2);
    std::vector<bool> taken(seen.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        taken[i] = chosen != kOtherShape && seen[i].shape == chosen;
    }
    return taken;
}

// The first lines of paragraphs and of list items that name a release, in a file without
// release headings.
void read_release_lines(std::string_view text, Visits& visits, bool with_dates) {
    std::vector<Seen> seen;
    Shapes shapes;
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
        const char marker = listed ? listed->marker : '\0';
        const std::string_view item = listed ? listed->text : indented.rest;
        const bool may_name_one =
            (listed ? indented.columns <= 1 : block_start && indented.columns <= 3) &&
            !is_link_definition(item);
        if (may_name_one && !item.empty() && read_release_title(item, read, false)) {
            seen.push_back(
                seen_of(text, item, line, 0, read, shapes.shape_of(marker, read.prefix)));
        }
        // A heading or a rule ends the paragraph; a line under a list item continues it.
        block_start = indented.rest.front() == '#' || is_setext_underline(line);
    }
    visit_taken(text, seen, taken_lines(seen, shapes), visits, with_dates);
}

}  // namespace

namespace {

// The file's headings that name a release, each with its shape, and how many there are at each
// level.
struct HeadingCandidates {
    std::vector<Seen> seen;
    Shapes shapes;
    std::array<std::size_t, kDeepestLevel + 1> level_counts{};
};

HeadingCandidates heading_candidates(std::string_view text) {
    HeadingCandidates all;
    ReleaseTitle read;
    Headings headings(text);
    while (std::optional<Heading> heading = headings.next()) {
        if (!read_release_title(heading->title, read, false, true)) continue;
        all.seen.push_back(seen_of(text, heading->title, heading->lines, heading->level, read,
                                   all.shapes.shape_of(0, read.prefix)));
        ++all.level_counts[heading->level];
    }
    return all;
}

// Which of them the file's convention takes: those of its shape, at levels 1 to 3 or at a
// deeper level that holds the most.
std::vector<bool> taken_headings(const HeadingCandidates& all) {
    const std::uint32_t chosen = all.shapes.chosen(1);
    const std::size_t most =
        *std::max_element(all.level_counts.begin() + 1, all.level_counts.end());
    std::vector<bool> taken(all.seen.size());
    for (std::size_t i = 0; i < all.seen.size(); ++i) {
        const Seen& s = all.seen[i];
        taken[i] = chosen != kOtherShape && s.shape == chosen &&
                   (s.level <= kDeepestLevelAlwaysRead || all.level_counts[s.level] == most);
    }
    return taken;
}

}  // namespace

void visit_releases(std::string_view text, ReleaseVisitor& visitor) {
    // Offsets are kept in 32 bits; a changelog is read up to 16 MiB.
    text = text.substr(0, std::numeric_limits<std::uint32_t>::max());
    Visits visits(visitor);
    const bool with_dates = visitor.wants_dates();
    // While the headings are scanned, those taken whatever the rest of the file holds (bare
    // versions at levels 1 to 3 that head no group, as most files have only) are given at once,
    // and nothing is kept of them; should the file's convention turn out otherwise, the
    // headings are read again and the releases given again as it has them.
    Shapes shapes;
    std::array<std::size_t, kDeepestLevel + 1> level_counts{};
    std::array<bool, kDeepestLevel + 1> bare_at{};  // a bare version at this level
    bool bare_group = false;                        // a bare two-part version that may head a group
    bool any = false;
    ReleaseTitle read;
    Release release;
    Headings headings(text);
    while (std::optional<Heading> heading = headings.next()) {
        if (!read_release_title(heading->title, read, with_dates, visits.keys())) continue;
        any = true;
        const int level = heading->level;
        ++level_counts[static_cast<std::size_t>(level)];
        if (shapes.shape_of(0, read.prefix) != kBare) continue;
        bare_at[static_cast<std::size_t>(level)] = true;
        if (is_group_version(read.versions)) {
            bare_group = true;
        } else if (level <= kDeepestLevelAlwaysRead) {
            release.versions.swap(read.versions.versions);
            release.date = read.date;
            release.unread_date = read.unread_date;
            release.heading = heading->lines;
            release.level = level;
            release.not_released = read.not_released;
            release.begin = offset_in(text, heading->lines);
            visits.visit(release, read.versions.keys);
            release.versions.swap(read.versions.versions);
        }
    }
    const std::size_t most = *std::max_element(level_counts.begin() + 1, level_counts.end());
    bool given_as_taken = any && !bare_group && shapes.chosen(1) == kBare;
    for (int level = kDeepestLevelAlwaysRead + 1; level <= kDeepestLevel; ++level) {
        const auto at = static_cast<std::size_t>(level);
        given_as_taken = given_as_taken && !(bare_at[at] && level_counts[at] == most);
    }
    if (given_as_taken && visits.complete()) return;
    // Given again as the file's convention has them, and once more for a visitor that asks.
    const HeadingCandidates all = any ? heading_candidates(text) : HeadingCandidates{};
    const std::vector<bool> taken = taken_headings(all);
    const bool any_taken = std::find(taken.begin(), taken.end(), true) != taken.end();
    for (int round = 0; round < 2; ++round) {
        visits.restart();
        if (any_taken) {
            visit_taken(text, all.seen, taken, visits, with_dates);
        } else {
            read_release_lines(text, visits, with_dates);
        }
        if (visits.complete()) return;
    }
}

namespace {

// The line under a release's heading: a setext heading's lines after its first, or the first
// non-blank line after the heading, unless the next release starts first.
std::string_view line_under(std::string_view text, const Release& release, std::size_t next_begin) {
    // A setext heading of several lines: the lines after the first, the underline left out.
    const std::string_view heading = release.heading;
    const std::size_t first_end = heading.find_first_of("\r\n");
    if (first_end != std::string_view::npos) {
        const std::size_t rest = start_of_next_line(heading, first_end);
        std::size_t last = heading.size();
        while (last > rest && !is_line_end(heading[last - 1])) --last;
        std::string_view lines = heading.substr(rest, last - rest);
        while (!lines.empty() && is_line_end(lines.back())) lines.remove_suffix(1);
        if (!lines.empty()) return lines;
    }
    std::size_t at = start_of_next_line(text, release.begin + release.heading.size());
    while (at < next_begin) {
        const std::size_t end = find_line_end(text, at);
        const std::string_view line = text.substr(at, end - at);
        if (!is_blank_line(line)) return line;
        at = start_of_next_line(text, end);
    }
    return {};
}

}  // namespace

void read_dates(std::string_view text, Release& release, std::size_t next_begin) {
    // The title again: after a heading's "#"s, or a release line's list marker.
    std::string_view title = release.heading.substr(0, find_line_end(release.heading, 0));
    if (std::optional<Heading> heading = parse_atx_heading(title)) {
        title = heading->title;
    } else if (std::optional<ListItem> item = list_item(title); item && item->bullet()) {
        title = item->text;
    } else {
        title = trim_blanks(title);
    }
    ReleaseTitle read;
    if (read_release_title(title, read)) {
        release.date = read.date;
        release.unread_date = read.unread_date;
    }
    read_date_under(text, release, next_begin);
}

void read_date_under(std::string_view text, Release& release, std::size_t next_begin) {
    if (release.date) return;
    const LineDate under = read_line_date(line_under(text, release, next_begin));
    if (under.date) {
        release.date = under.date;
        release.unread_date = {};
    } else if (release.unread_date.empty()) {
        release.unread_date = under.unread_date;
    }
}

namespace {

// Each release ends where the next begins, the last with the text; then numbered.
void set_spans(std::string_view text, std::vector<Release>& releases) {
    for (std::size_t i = 0; i < releases.size(); ++i) {
        releases[i].end = i + 1 < releases.size() ? releases[i + 1].begin : text.size();
    }
    set_lines(text, releases);
}

class Collector : public ReleaseVisitor {
  public:
    bool visit(std::size_t, const Release& release) override {
        releases.push_back(release);
        return true;
    }
    void restart() override { releases.clear(); }

    std::vector<Release> releases;
};

}  // namespace

void set_lines(std::string_view text, std::vector<Release>& releases) {
    if (releases.empty()) return;
    std::size_t line = 1;
    std::size_t counted_to = 0;
    for (Release& release : releases) {
        line += count_line_ends(text, counted_to, release.begin);
        counted_to = release.begin;
        release.line = line;
        line += count_line_ends(text, counted_to, release.end);
        counted_to = release.end;
        release.end_line = line;
        // The line after the last: past the last line's text when no line end closes it.
        if (release.end == text.size() && !text.empty() && !is_line_end(text.back())) {
            ++release.end_line;
        }
    }
}

std::vector<Release> read_releases(std::string_view text) {
    Collector collector;
    visit_releases(text, collector);
    std::vector<Release>& releases = collector.releases;
    for (std::size_t i = 0; i < releases.size(); ++i) {
        read_date_under(text, releases[i],
                        i + 1 < releases.size() ? releases[i + 1].begin : text.size());
    }
    set_spans(text, releases);
    return std::move(releases);
}

}  // namespace brox
