#include "brox/notes/release_highlights.h"

#include <optional>

#include "brox/changelog/blocks.h"
#include "brox/changelog/lines.h"
#include "brox/sys/ascii.h"

namespace brox {
namespace {

constexpr std::string_view kWarningSign = "\xE2\x9A\xA0";  // U+26A0, with or without U+FE0F

// As in an identifier: "BABEL_8_BREAKING" holds no word "BREAKING".
bool is_word_char(char c) {
    return is_letter(c) || is_digit(c) || c == '_';
}

// A conventional commit's breaking prefix: "feat!:", "fix(scope)!:", in bold or not.
bool has_conventional_breaking_prefix(std::string_view text) {
    std::size_t i = run_of(text, '*');
    const std::size_t type = i;
    while (i < text.size() && is_letter(text[i])) ++i;
    if (i == type) return false;
    if (i < text.size() && text[i] == '(') {
        const std::size_t close = text.find(')', i);
        if (close == std::string_view::npos) return false;
        i = close + 1;
    }
    if (i >= text.size() || text[i] != '!') return false;
    ++i;
    while (i < text.size() && (text[i] == '*' || text[i] == '_')) ++i;
    return i < text.size() && text[i] == ':';
}

// "BREAKING" as a word of its own, not "NON-BREAKING".
bool is_capital_breaking_at(std::string_view text, std::size_t at) {
    constexpr std::size_t kLength = 8;
    if (text.substr(at, kLength) != "BREAKING") return false;
    if (at + kLength < text.size() && is_word_char(text[at + kLength])) return false;
    if (at == 0) return true;
    if (is_word_char(text[at - 1])) return false;
    return at < 4 || !equals_lower(text.substr(at - 4, 3), "non");
}

// "breaking" as a label: at the start, or after "*", "_", "[", "(" or "`", and followed, after
// " change" or " changes", by the mark that closes it or a colon ("**Breaking**",
// "[breaking change]", "Breaking: ..."). A link's text ("[Breaking changes](url)") is no label:
// it points to them.
bool is_breaking_label_at(std::string_view text, std::size_t at) {
    constexpr std::string_view kOpeners = "*_[(`";
    constexpr std::string_view kClosers = "*_])`:";
    if (at > 0 && kOpeners.find(text[at - 1]) == std::string_view::npos) return false;
    std::size_t end = at + 8;
    for (std::string_view more : {" changes", " change"}) {
        if (equals_lower(text.substr(end, more.size()), more)) {
            end += more.size();
            break;
        }
    }
    if (end >= text.size() || kClosers.find(text[end]) == std::string_view::npos) return false;
    return !(text[end] == ']' && end + 1 < text.size() && text[end + 1] == '(');
}

// Whether a list item's first line, after its marker, marks the item as a breaking change.
bool marks_breaking(std::string_view text) {
    if (text.find(kWarningSign) != std::string_view::npos) return true;
    if (has_conventional_breaking_prefix(text)) return true;
    for (std::size_t at = 0; at + 8 <= text.size(); ++at) {
        if (!equals_lower(text.substr(at, 8), "breaking")) continue;
        if (is_capital_breaking_at(text, at) || is_breaking_label_at(text, at)) return true;
    }
    return false;
}

// A line that ends a list item above it even without a blank line between: another item, a
// heading, a thematic break or underline, a block quote.
bool interrupts_list_item(std::string_view line, const Indented& indented, bool item) {
    return item || parse_atx_heading(line) || is_thematic_break(indented.rest) ||
           is_setext_underline(line) || indented.rest.starts_with('>');
}

// The list items marked breaking, each with its continuation lines, in sections the
// highlights do not keep. An item ends at the first line indented no further than its marker
// that does not continue its paragraph, and at the next section at the latest; a fenced code
// block or HTML comment that starts inside it is a part of it to its end.
class BreakingBullets {
  public:
    BreakingBullets(std::string_view body, const std::vector<ReleaseSection>& sections)
        : body_(body), sections_(sections) {}

    std::vector<BodySpan> find() {
        LineCursor lines(body_);
        for (Line line; lines.next(line);) take(line.begin, line.text, line.next, line.number);
        close();
        return std::move(found_);
    }

  private:
    struct Open {
        std::size_t start = 0;
        std::size_t line = 1;
        std::size_t marker_column = 0;
        std::size_t end = 0;  // after its last line that is not blank, line end included
        bool after_blank = false;
        bool owns_verbatim = false;
    };

    bool in_verbatim() const { return verbatim_.open(); }

    void take(std::size_t at, std::string_view line, std::size_t next, std::size_t line_number) {
        while (section_ + 1 < sections_.size() && sections_[section_ + 1].span.offset <= at) {
            ++section_;
            close();
        }
        const Indented indented = indentation(line);
        const bool was_verbatim = in_verbatim();
        if (verbatim_.advance(line)) {
            if (open_ && (was_verbatim || indented.columns > open_->marker_column)) {
                open_->end = next;
                open_->after_blank = false;
                open_->owns_verbatim = in_verbatim();
            } else {
                close();
            }
            return;
        }
        if (trim_blanks(line).empty()) {
            if (open_) open_->after_blank = true;
            return;
        }
        const std::optional<ListItem> item = list_item(line);
        if (open_) {
            if (indented.columns > open_->marker_column ||
                (!open_->after_blank && !interrupts_list_item(line, indented, item.has_value()))) {
                open_->end = next;
                open_->after_blank = false;
                return;
            }
            close();
        }
        const bool section_kept = !sections_.empty() && is_highlight_kind(sections_[section_].kind);
        if (item && !section_kept && marks_breaking(item->text)) {
            open_ = Open{at, line_number, indented.columns, next};
        }
    }

    void close() {
        if (!open_) return;
        found_.push_back(body_span(body_, open_->start, open_->end, open_->line));
        open_.reset();
    }

    std::string_view body_;
    const std::vector<ReleaseSection>& sections_;
    std::size_t section_ = 0;  // the section the current line is in
    VerbatimBlocks verbatim_;
    std::optional<Open> open_;
    std::vector<BodySpan> found_;
};

}  // namespace

ReleaseHighlights select_highlights(std::string_view body,
                                    const std::vector<ReleaseSection>& sections) {
    ReleaseHighlights highlights;
    const std::vector<BodySpan> bullets = BreakingBullets(body, sections).find();
    for (auto kind = SectionKind::breaking; is_highlight_kind(kind);
         kind = static_cast<SectionKind>(static_cast<int>(kind) + 1)) {
        for (const ReleaseSection& section : sections) {
            if (section.kind == kind) highlights.parts.push_back({kind, false, section.span});
        }
        if (kind == SectionKind::breaking) {
            for (const BodySpan& bullet : bullets) highlights.parts.push_back({kind, true, bullet});
        }
    }
    highlights.whole = highlights.parts.empty();
    return highlights;
}

ReleaseHighlights select_highlights(std::string_view body) {
    return select_highlights(body, split_release_body(body));
}

}  // namespace brox
