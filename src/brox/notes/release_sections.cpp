#include "brox/notes/release_sections.h"

#include <algorithm>
#include <optional>

#include "brox/changelog/blocks.h"
#include "brox/changelog/headings.h"
#include "brox/changelog/lines.h"
#include "brox/sys/ascii.h"

namespace brox {
namespace {

// kTitleWords in the order of their words, to be searched by halves.
constexpr auto kTitleWordsInOrder = [] {
    auto rows = kTitleWords;
    std::sort(rows.begin(), rows.end(),
              [](const TitleWords& a, const TitleWords& b) { return a.words < b.words; });
    return rows;
}();

constexpr std::size_t kLongestTitleWords = [] {
    std::size_t longest = 0;
    for (const TitleWords& row : kTitleWords) longest = std::max(longest, row.words.size());
    return longest;
}();

// Builds the words of one part of a title, and remembers the most important kind the parts
// so far name. A part longer than any row of the table can name nothing, so it is not built
// further: a title of any length costs no more than one pass over it.
class TitleParts {
  public:
    void add_char(char c) {
        if (too_long_ || word_.size() > kLongestTitleWords) {
            too_long_ = true;
            return;
        }
        word_.push_back(c);
    }
    void end_word() {
        if (word_.empty()) return;
        if (word_ == "and") {
            word_.clear();
            end_part();
            return;
        }
        // A word of digits alone is a count or a version ("Fixed (3)", "Breaking Changes 2.0").
        if (!std::all_of(word_.begin(), word_.end(), is_digit)) {
            if (!part_.empty()) part_.push_back(' ');
            part_ += word_;
            if (part_.size() > kLongestTitleWords) too_long_ = true;
        }
        word_.clear();
    }
    void end_part() {
        end_word();
        if (!too_long_ && !part_.empty()) {
            auto row = std::lower_bound(
                kTitleWordsInOrder.begin(), kTitleWordsInOrder.end(), part_,
                [](const TitleWords& r, const std::string& words) { return r.words < words; });
            if (row != kTitleWordsInOrder.end() && row->words == part_) {
                kind_ = std::min(kind_, row->kind);
            }
        }
        part_.clear();
        too_long_ = false;
    }
    SectionKind kind() const { return kind_; }

  private:
    std::string word_;
    std::string part_;
    bool too_long_ = false;
    SectionKind kind_ = SectionKind::unknown;
};

bool is_shortcode_char(char c) {
    return is_letter(c) || is_digit(c) || c == '_' || c == '+' || c == '-';
}

// The length of the ":shortcode:" that starts at `at`, or 0. The scan stops at the first
// character that cannot be in one, a colon at the latest, so no character is scanned twice
// from two colons.
std::size_t shortcode_at(std::string_view title, std::size_t at) {
    std::size_t end = at + 1;
    while (end < title.size() && is_shortcode_char(title[end])) ++end;
    if (end == at + 1 || end >= title.size() || title[end] != ':') return 0;
    return end + 1 - at;
}

constexpr std::string_view kRightSingleQuote = "\xE2\x80\x99";

}  // namespace

std::string_view section_kind_name(SectionKind kind) {
    switch (kind) {
        case SectionKind::breaking:
            return "breaking";
        case SectionKind::security:
            return "security";
        case SectionKind::removed:
            return "removed";
        case SectionKind::deprecated:
            return "deprecated";
        case SectionKind::highlights:
            return "highlights";
        case SectionKind::added:
            return "added";
        case SectionKind::changed:
            return "changed";
        case SectionKind::fixed:
            return "fixed";
        case SectionKind::performance:
            return "performance";
        case SectionKind::documentation:
            return "documentation";
        case SectionKind::other:
            return "other";
        case SectionKind::unknown:
            return "unknown";
        case SectionKind::preamble:
            return "preamble";
    }
    return "unknown";
}

SectionKind classify_title(std::string_view title) {
    TitleParts parts;
    int parentheses = 0;
    for (std::size_t i = 0; i < title.size(); ++i) {
        const char c = title[i];
        if (c == '(') {
            parts.end_word();
            ++parentheses;
            continue;
        }
        if (parentheses > 0) {
            if (c == ')') --parentheses;
            continue;
        }
        if (is_letter(c) || is_digit(c)) {
            parts.add_char(to_lower(c));
        } else if (c == '\'') {
            // Dropped, so that "What's" is one word.
        } else if (title.substr(i).starts_with(kRightSingleQuote)) {
            i += kRightSingleQuote.size() - 1;
        } else if (c == '&' || c == '/' || c == ',' || c == ';' || c == '+') {
            parts.end_part();
        } else if (std::size_t shortcode = c == ':' ? shortcode_at(title, i) : 0) {
            parts.end_word();
            i += shortcode - 1;
        } else {
            parts.end_word();
        }
    }
    parts.end_part();
    return parts.kind();
}

namespace {

// Where titles of each form stand, for a title of no known kind to tell whether it is deeper
// than the section it comes in.
constexpr int kStrongEmphasisLevel = 7;
constexpr int kEmphasisLevel = 8;
constexpr int kColonLevel = 9;
constexpr int kListItemLevel = 10;

struct TitleLine {
    std::string_view title;
    int level = 0;
};

// An ATX heading's title without its closing sequence ("## Added ##"), which is no part of it.
std::string_view without_closing_hashes(std::string_view title) {
    std::size_t hashes = 0;
    while (hashes < title.size() && title[title.size() - 1 - hashes] == '#') ++hashes;
    if (hashes == title.size()) return {};
    if (hashes > 0 && is_blank(title[title.size() - 1 - hashes])) {
        return trim_blanks(title.substr(0, title.size() - hashes));
    }
    return title;
}

// "**Breaking changes**", "*Fixes:*", "__New__", "**Fixes**:": one emphasis, the whole line.
std::optional<TitleLine> emphasised_title(std::string_view line) {
    std::string_view text = trim_trailing_blanks(line);
    if (text.empty() || (text.front() != '*' && text.front() != '_')) return std::nullopt;
    const char mark = text.front();
    if (text.back() == ':') text.remove_suffix(1);
    const std::size_t opening = run_of(text, mark);
    if (opening > 3 || text.size() <= 2 * opening) return std::nullopt;
    std::string_view inner = text.substr(opening, text.size() - 2 * opening);
    if (text.substr(text.size() - opening) != text.substr(0, opening) ||
        inner.find(mark) != std::string_view::npos || is_blank(inner.front()) ||
        is_blank(inner.back())) {
        return std::nullopt;
    }
    if (inner.back() == ':') inner = trim_blanks(inner.substr(0, inner.size() - 1));
    if (inner.empty() || inner.back() == '.') return std::nullopt;
    return TitleLine{inner, opening >= 2 ? kStrongEmphasisLevel : kEmphasisLevel};
}

// "Fixes:" as a hand-written changelog titles a list; whether a list follows, the caller sees.
std::optional<TitleLine> colon_title(std::string_view line) {
    std::string_view text = trim_trailing_blanks(line);
    if (text.size() < 2 || text.back() != ':' || is_blank(text.front())) return std::nullopt;
    if (text.front() == '#' || text.front() == '>' || text.front() == '|' || list_item(text)) {
        return std::nullopt;
    }
    text = trim_blanks(text.substr(0, text.size() - 1));
    if (classify_title(text) == SectionKind::unknown) return std::nullopt;
    return TitleLine{text, kColonLevel};
}

// "- New features", "* **Bug fixes:**": a bullet whose whole text is a title of a known kind;
// whether a nested list follows, the caller sees.
std::optional<TitleLine> list_item_title(std::string_view line) {
    const std::optional<ListItem> item = list_item(line);
    if (!item || !item->bullet() || item->column > 1) return std::nullopt;
    std::string_view text = trim_trailing_blanks(item->text);
    if (std::optional<TitleLine> emphasised = emphasised_title(text)) {
        text = emphasised->title;
    } else if (!text.empty() && text.back() == ':') {
        text = trim_blanks(text.substr(0, text.size() - 1));
    }
    if (text.empty() || classify_title(text) == SectionKind::unknown) return std::nullopt;
    return TitleLine{text, kListItemLevel};
}

struct Title {
    std::size_t offset = 0;
    std::size_t line = 1;
    std::string_view title;
    int level = 0;
    SectionKind kind = SectionKind::unknown;
};

// The titles of a body in order, each at the start of its line.
class TitleFinder {
  public:
    explicit TitleFinder(std::string_view body) : body_(body) {}

    std::vector<Title> find() {
        LineCursor lines(body_);
        for (Line line; lines.next(line);) take(line.begin, line.text, line.number);
        return std::move(titles_);
    }

  private:
    void take(std::size_t at, std::string_view line, std::size_t line_number) {
        if (verbatim_.advance(line)) {
            paragraphs_.interrupt();
            pending_.reset();
            return;
        }
        if (pending_ && !trim_blanks(line).empty()) {
            const std::optional<ListItem> item = list_item(line);
            if (item && (pending_->level != kListItemLevel || item->column > pending_column_)) {
                add(*pending_);
            }
            pending_.reset();
        }
        if (std::optional<Heading> heading = paragraphs_.advance(line)) {
            if (heading->title.data() >= line.data()) {
                add({at, line_number, without_closing_hashes(heading->title), heading->level});
            } else {
                add_setext(*heading, at, line_number);
            }
        } else if (std::optional<TitleLine> title = emphasised_title(line)) {
            add({at, line_number, title->title, title->level});
        } else if (std::optional<TitleLine> colon = colon_title(line)) {
            pending_ = Title{at, line_number, colon->title, colon->level};
        } else if (std::optional<TitleLine> item = list_item_title(line)) {
            pending_ = Title{at, line_number, item->title, item->level};
            pending_column_ = indentation(line).columns;
        }
    }

    // The underline at `underline` completes a heading whose title starts lines above: any
    // title seen on those lines was a line of that heading's paragraph.
    void add_setext(const Heading& heading, std::size_t underline, std::size_t line_number) {
        std::size_t start = static_cast<std::size_t>(heading.title.data() - body_.data());
        while (start > 0 && body_[start - 1] == ' ') --start;
        while (!titles_.empty() && titles_.back().offset >= start) titles_.pop_back();
        line_number -= count_line_ends(body_, start, underline);
        add({start, line_number, heading.title, heading.level});
    }

    void add(Title title) {
        title.kind = classify_title(title.title);
        if (title.kind == SectionKind::unknown && !titles_.empty() &&
            title.level > titles_.back().level) {
            return;
        }
        titles_.push_back(title);
    }

    std::string_view body_;
    VerbatimBlocks verbatim_;
    Paragraphs paragraphs_;
    // A "Fixes:" line, a title if a list item comes next; a bullet "- Fixes", if a list nested
    // under it (further in than `pending_column_`) comes next.
    std::optional<Title> pending_;
    std::size_t pending_column_ = 0;
    std::vector<Title> titles_;
};

}  // namespace

std::vector<ReleaseSection> split_release_body(std::string_view body) {
    std::vector<Title> titles = TitleFinder(body).find();
    std::vector<ReleaseSection> sections;
    sections.reserve(titles.size() + 1);
    const std::size_t first = titles.empty() ? body.size() : titles.front().offset;
    if (first > 0) sections.push_back({{}, SectionKind::preamble, body_span(body, 0, first, 1)});
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const std::size_t end = i + 1 < titles.size() ? titles[i + 1].offset : body.size();
        sections.push_back({titles[i].title, titles[i].kind,
                            body_span(body, titles[i].offset, end, titles[i].line)});
    }
    return sections;
}

BodySpan body_span(std::string_view body, std::size_t begin, std::size_t end, std::size_t line) {
    return {begin, body.substr(begin, end - begin), line};
}

}  // namespace brox
