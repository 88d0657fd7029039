#include "brox/release_list.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "brox/ascii.h"
#include "brox/markdown_lines.h"
#include "brox/release_heading.h"

namespace brox {
namespace {

constexpr int kDeepestLevelAlwaysRead = 3;
constexpr int kDeepestLevel = 6;

// What the file's convention is decided on, beside each release read from a heading or line.
struct Shape {
    std::string_view prefix;  // ReleaseTitle::prefix
    std::string_view title;   // a heading's title; empty for a release line
    char marker = 0;          // a release line's list marker ("*", "-", "+"), or 0
};

// The releases read so far, each with its shape. The two are kept apart, and the releases built
// in place, so that a long changelog's releases are neither copied nor held twice.
struct Candidates {
    std::vector<Release> releases;
    std::vector<Shape> shapes;

    std::size_t size() const { return releases.size(); }
    bool empty() const { return releases.empty(); }
    void push(Release&& release, const Shape& shape) {
        releases.push_back(std::move(release));
        shapes.push_back(shape);
    }
    template <typename Drop>
    void drop_if(Drop drop) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < size(); ++i) {
            if (drop(i)) continue;
            if (kept != i) {
                releases[kept] = std::move(releases[i]);
                shapes[kept] = shapes[i];
            }
            ++kept;
        }
        releases.resize(kept);
        shapes.resize(kept);
    }
};

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool is_line_end(char c) {
    return c == '\n' || c == '\r';
}

std::size_t end_of_line(std::string_view text, std::size_t from) {
    const void* lf = std::memchr(text.data() + from, '\n', text.size() - from);
    const std::size_t end =
        lf == nullptr ? text.size()
                      : static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
    const void* cr = std::memchr(text.data() + from, '\r', end - from);
    return cr == nullptr ? end
                         : static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
}

std::size_t start_of_next_line(std::string_view text, std::size_t end) {
    if (end >= text.size()) return text.size();
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') return end + 2;
    return end + 1;
}

bool is_blank_line(std::string_view line) {
    return std::all_of(line.begin(), line.end(), is_blank);
}

// "[1.2.0]: https://...", which defines a link and names no release.
bool is_link_definition(std::string_view line) {
    if (!line.starts_with('[')) return false;
    const std::size_t close = line.find("]:");
    return close != std::string_view::npos && line.substr(1, close).find(']') == close - 1;
}

std::string lowercase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = to_lower(c);
    return lower;
}

std::size_t offset_in(std::string_view text, std::string_view part) {
    return static_cast<std::size_t>(part.data() - text.data());
}

Release release_of(ReleaseTitle&& title, std::string_view written, int level, std::size_t begin) {
    Release release;
    release.versions = std::move(title.versions);
    release.date = title.date;
    release.unread_date = title.unread_date;
    release.heading = written;
    release.level = level;
    release.not_released = title.not_released;
    release.begin = begin;
    return release;
}

// The headings whose titles name a release, before the file's convention is applied.
Candidates heading_candidates(std::string_view text) {
    Candidates candidates;
    Headings headings(text);
    while (std::optional<Heading> heading = headings.next()) {
        std::optional<ReleaseTitle> title = read_release_title(heading->title);
        if (!title) continue;
        const Shape shape{title->prefix, heading->title, 0};
        candidates.push(release_of(std::move(*title), heading->lines, heading->level,
                                   offset_in(text, heading->lines)),
                        shape);
    }
    return candidates;
}

// The first lines of paragraphs and of list items that name a release, in a file without
// release headings.
Candidates line_candidates(std::string_view text) {
    Candidates candidates;
    VerbatimBlocks verbatim;
    bool block_start = true;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = end_of_line(text, at);
        const std::string_view line = text.substr(at, end - at);
        const std::size_t begin = at;
        at = start_of_next_line(text, end);
        if (verbatim.takes(line) || is_blank_line(line)) {
            block_start = true;
            continue;
        }
        std::size_t indent = 0;
        while (indent < line.size() && line[indent] == ' ') ++indent;
        const std::string_view body = line.substr(indent);
        char marker = 0;
        std::string_view item = body;
        if ((body[0] == '-' || body[0] == '*' || body[0] == '+') &&
            (body.size() == 1 || is_blank(body[1]))) {
            marker = body[0];
            item = body.substr(1);
            while (!item.empty() && is_blank(item.front())) item.remove_prefix(1);
        }
        const bool may_name_one =
            (marker != 0 ? indent <= 1 : block_start && indent <= 3) && !is_link_definition(item);
        if (may_name_one && !item.empty()) {
            if (std::optional<ReleaseTitle> title = read_release_title(item)) {
                const Shape shape{title->prefix, {}, marker};
                candidates.push(release_of(std::move(*title), line, 0, begin), shape);
            }
        }
        // A heading or a rule ends the paragraph; a line under a list item continues it.
        block_start = body[0] == '#' || is_setext_underline(line);
    }
    return candidates;
}

// A candidate's shape: its list marker (0 for none) and its words before the version, in
// lower case.
std::string shape_of(const Shape& c) {
    std::string shape(1, c.marker);
    shape += lowercase(c.prefix);
    return shape;
}

// Keeps the candidates of the file's own shape: the words before the version that most of them
// share, when at least two share them and they outnumber those of the most common shape
// without words; else that shape. Fewer than `least` of it are none.
void keep_the_files_shape(Candidates& candidates, std::size_t least) {
    const std::vector<Shape>& shapes = candidates.shapes;
    // Most files: every candidate a bare heading, and nothing to choose.
    if (std::all_of(shapes.begin(), shapes.end(),
                    [](const Shape& c) { return c.prefix.empty() && c.marker == 0; })) {
        if (candidates.size() < least) candidates.drop_if([](std::size_t) { return true; });
        return;
    }
    std::unordered_map<std::string, std::size_t> counts;
    for (const Shape& c : shapes) ++counts[shape_of(c)];
    std::string best_named;
    std::size_t named = 0;
    std::string best_bare;
    std::size_t bare = 0;
    for (const auto& [shape, n] : counts) {
        std::string& best = shape.size() > 1 ? best_named : best_bare;
        std::size_t& most = shape.size() > 1 ? named : bare;
        if (n > most || (n == most && shape < best)) {
            best = shape;
            most = n;
        }
    }
    const bool by_name = named >= 2 && named > bare;
    const std::string& keep = by_name ? best_named : best_bare;
    const bool too_few = (by_name ? named : bare) < least;
    candidates.drop_if([&](std::size_t i) { return too_few || shape_of(shapes[i]) != keep; });
}

// Keeps levels 1 to 3, and a deeper level where the file keeps most of its release headings.
void keep_release_levels(Candidates& candidates) {
    std::array<std::size_t, kDeepestLevel + 1> counts{};
    for (const Release& r : candidates.releases) ++counts[static_cast<std::size_t>(r.level)];
    const std::size_t most = *std::max_element(counts.begin() + 1, counts.end());
    candidates.drop_if([&](std::size_t i) {
        const int level = candidates.releases[i].level;
        return level > kDeepestLevelAlwaysRead && counts[static_cast<std::size_t>(level)] < most;
    });
}

bool same_minor(const ReleaseVersion& group, const ReleaseVersion& v) {
    // group is "X.Y" read as X.Y.0: v is X.Y.z when their texts agree up to the last ".".
    const std::string& g = group.version.text();
    const std::string& t = v.version.text();
    const std::size_t dot = g.rfind('.');
    return t.size() > dot && t.compare(0, dot + 1, g, 0, dot + 1) == 0 && !v.two_part;
}

bool is_group_version(const Release& r) {
    return r.level > 0 && r.versions.size() == 1 && r.versions[0].two_part &&
           r.versions[0].hotfix == 0 && !is_prerelease(r.versions[0]);
}

// The patch release a list item under the group heading of X.Y names: "- **.3**: ..." or
// "- X.Y.3 ...".
std::optional<ReleaseVersion> patch_item(std::string_view line, const ReleaseVersion& group) {
    std::size_t at = 0;
    while (at < line.size() && at < 3 && line[at] == ' ') ++at;
    if (at + 1 >= line.size() || (line[at] != '-' && line[at] != '*' && line[at] != '+') ||
        !is_blank(line[at + 1])) {
        return std::nullopt;
    }
    at += 2;
    while (at < line.size() && (is_blank(line[at]) || line[at] == '*' || line[at] == '_')) ++at;
    if (at + 1 < line.size() && line[at] == '.' && is_digit(line[at + 1])) {
        const std::string& g = group.version.text();
        std::string text = g.substr(0, g.rfind('.'));
        std::optional<VersionList> list = read_version(text + std::string(line.substr(at)));
        if (!list || list->versions[0].two_part) return std::nullopt;
        return std::move(list->versions[0]);
    }
    std::optional<VersionList> list = read_version(line.substr(at));
    if (!list || !same_minor(group, list->versions[0])) return std::nullopt;
    return std::move(list->versions[0]);
}

// Replaces each two-part version that heads a group of its patch releases below it by the
// releases of the group: deeper headings (which are there already) or list items.
void read_groups(std::string_view text, Candidates& candidates) {
    const std::vector<Release>& releases = candidates.releases;
    if (std::none_of(releases.begin(), releases.end(), is_group_version)) return;
    Candidates out;
    out.releases.reserve(candidates.size());
    out.shapes.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        Release& c = candidates.releases[i];
        if (!is_group_version(c)) {
            out.push(std::move(c), candidates.shapes[i]);
            continue;
        }
        const ReleaseVersion& group = c.versions[0];
        std::size_t next = i + 1;
        bool heads_group = false;
        for (; next < candidates.size() && releases[next].level > c.level; ++next) {
            for (const ReleaseVersion& v : releases[next].versions) {
                heads_group = heads_group || same_minor(group, v);
            }
        }
        if (heads_group) continue;
        // Its list items stand before the next release heading, of any level.
        const std::size_t section_end =
            i + 1 < candidates.size() ? releases[i + 1].begin : text.size();
        const std::size_t pushed = out.size();
        std::size_t at = start_of_next_line(text, c.begin + c.heading.size());
        while (at < section_end) {
            const std::size_t end = end_of_line(text, at);
            const std::string_view line = text.substr(at, end - at);
            if (std::optional<ReleaseVersion> patch = patch_item(line, group)) {
                Release item;
                item.versions.push_back(std::move(*patch));
                item.heading = line;
                item.begin = at;
                out.push(std::move(item), Shape{});
            }
            at = start_of_next_line(text, end);
        }
        if (out.size() == pushed) out.push(std::move(c), candidates.shapes[i]);
    }
    candidates = std::move(out);
}

// The line under a release's heading: the rest of a setext title after its first line, or the
// first non-blank line after the heading, unless that is where the next release starts.
std::string_view line_under(std::string_view text, const Release& release, const Shape& shape,
                            std::size_t next_begin) {
    const std::string_view title = shape.title;
    for (std::size_t i = 0; i < title.size(); ++i) {
        if (!is_line_end(title[i])) continue;
        std::size_t start = i + 1;
        if (title[i] == '\r' && start < title.size() && title[start] == '\n') ++start;
        return title.substr(start);
    }
    std::size_t at = start_of_next_line(text, release.begin + release.heading.size());
    while (at < next_begin) {
        const std::size_t end = end_of_line(text, at);
        const std::string_view line = text.substr(at, end - at);
        if (!is_blank_line(line)) return line;
        at = start_of_next_line(text, end);
    }
    return {};
}

void read_dates_under(std::string_view text, Candidates& candidates) {
    std::vector<Release>& releases = candidates.releases;
    for (std::size_t i = 0; i < releases.size(); ++i) {
        Release& release = releases[i];
        if (release.date) continue;
        const std::size_t next_begin =
            i + 1 < releases.size() ? releases[i + 1].begin : text.size();
        LineDate under =
            read_line_date(line_under(text, release, candidates.shapes[i], next_begin));
        if (under.date) {
            release.date = under.date;
            release.unread_date = {};
        } else if (release.unread_date.empty()) {
            release.unread_date = under.unread_date;
        }
    }
}

// Line ends in `part` of `text`: LF, CRLF or a lone CR.
std::size_t count_line_ends(std::string_view text, std::size_t from, std::size_t to, bool has_cr) {
    std::size_t count =
        static_cast<std::size_t>(std::count(text.data() + from, text.data() + to, '\n'));
    if (!has_cr) return count;
    for (std::size_t at = from; at < to; ++at) {
        const void* cr = std::memchr(text.data() + at, '\r', to - at);
        if (cr == nullptr) break;
        at = static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
        if (at + 1 >= text.size() || text[at + 1] != '\n') ++count;
    }
    return count;
}

void set_spans(std::string_view text, std::vector<Release>& releases) {
    if (releases.empty()) return;
    const bool has_cr = std::memchr(text.data(), '\r', text.size()) != nullptr;
    std::size_t line = 1;
    std::size_t counted_to = 0;
    for (std::size_t i = 0; i < releases.size(); ++i) {
        Release& release = releases[i];
        line += count_line_ends(text, counted_to, release.begin, has_cr);
        counted_to = release.begin;
        release.line = line;
        release.end = i + 1 < releases.size() ? releases[i + 1].begin : text.size();
    }
    // The line after the last: one past the last line end, or past the last line's text.
    std::size_t after_last = line + count_line_ends(text, counted_to, text.size(), has_cr);
    if (!is_line_end(text.back())) ++after_last;
    for (std::size_t i = 0; i < releases.size(); ++i) {
        releases[i].end_line = i + 1 < releases.size() ? releases[i + 1].line : after_last;
    }
}

}  // namespace

std::vector<Release> read_releases(std::string_view text) {
    Candidates candidates = heading_candidates(text);
    keep_the_files_shape(candidates, 1);
    keep_release_levels(candidates);
    if (candidates.empty()) {
        candidates = line_candidates(text);
        // A version at the start of one line may be a chance; a file's releases are several.
        keep_the_files_shape(candidates, 2);
    } else {
        read_groups(text, candidates);
    }
    read_dates_under(text, candidates);
    set_spans(text, candidates.releases);
    return std::move(candidates.releases);
}

}  // namespace brox
