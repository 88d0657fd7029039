#include "brox/notes/release_highlights.h"

#include <algorithm>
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

// The position of `lower_word` in `text`, letter case aside, from `from`; npos if none.
std::size_t find_lower(std::string_view text, std::string_view lower_word, std::size_t from = 0) {
    for (std::size_t at = from; at + lower_word.size() <= text.size(); ++at) {
        if (equals_lower(text.substr(at, lower_word.size()), lower_word)) return at;
    }
    return std::string_view::npos;
}

bool has_digit(std::string_view text) {
    return std::any_of(text.begin(), text.end(), is_digit);
}

// Whether `lower_word` stands in `text` as a word of its own, letter case aside.
bool has_word(std::string_view text, std::string_view lower_word) {
    for (std::size_t at = find_lower(text, lower_word); at != std::string_view::npos;
         at = find_lower(text, lower_word, at + 1)) {
        const std::size_t end = at + lower_word.size();
        if ((at == 0 || !is_letter(text[at - 1])) &&
            (end == text.size() || !is_letter(text[end]))) {
            return true;
        }
    }
    return false;
}

bool marks_removal(std::string_view text) {
    for (const std::string_view word :
         {"remove", "removed", "removes", "removal", "delete", "deleted", "dropped", "drop support",
          "drops support", "no longer supported"}) {
        if (has_word(text, word)) return true;
    }
    return false;
}

bool marks_requirement(std::string_view text) {
    for (const std::string_view word : {"minimum", "at least"}) {
        const std::size_t at = find_lower(text, word);
        if (at != std::string_view::npos && has_digit(text.substr(at))) return true;
    }
    return has_digit(text) &&
           (has_word(text, "require") || has_word(text, "requires") || has_word(text, "required"));
}

bool marks_vulnerability(std::string_view text) {
    return find_lower(text, "cve-") != std::string_view::npos ||
           find_lower(text, "vulnerab") != std::string_view::npos ||
           find_lower(text, "security") != std::string_view::npos;
}

// A line that ends a list item above it even without a blank line between: another item, a
// heading, a thematic break or underline, a block quote.
bool interrupts_list_item(std::string_view line, const Indented& indented, bool item) {
    return item || parse_atx_heading(line) || is_thematic_break(indented.rest) ||
           is_setext_underline(line) || indented.rest.starts_with('>');
}

// The list items that carry a mark (on their first line or a nested item's), each with its
// continuation lines, in sections the highlights do not keep; and what the release holds,
// counted. An item ends at the first line indented no further than its marker that does not
// continue its paragraph, and at the next section at the latest; a fenced code block or HTML
// comment that starts inside it is a part of it to its end.
class MarkedBullets {
  public:
    MarkedBullets(std::string_view body, const std::vector<ReleaseSection>& sections,
                  const std::vector<bool>& kept)
        : body_(body), sections_(sections), kept_(kept) {}

    std::vector<BodySpan> find() {
        LineCursor lines(body_);
        for (Line line; lines.next(line);) take(line.begin, line.text, line.next, line.number);
        close();
        return std::move(found_);
    }

    const LeftOut& left_out() const { return left_out_; }

  private:
    struct Open {
        std::size_t start = 0;
        std::size_t line = 1;
        std::size_t marker_column = 0;
        std::size_t end = 0;  // after its last line that is not blank, line end included
        bool after_blank = false;
        bool owns_verbatim = false;
        bool marked = false;
        bool paragraph = false;  // text outside a list, which any of its lines may mark
    };

    bool in_verbatim() const { return verbatim_.open(); }

    void take(std::size_t at, std::string_view line, std::size_t next, std::size_t line_number) {
        while (section_ + 1 < sections_.size() && sections_[section_ + 1].span.offset <= at) {
            ++section_;
            close();
        }
        // A section's title line is neither an item nor text of it.
        if (!sections_.empty() && sections_[section_].span.offset == at &&
            sections_[section_].kind != SectionKind::preamble && !in_verbatim()) {
            return;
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
                if (open_->paragraph) ++left_out_.text_lines;
                if (item ? carries_mark(item->text)
                         : open_->paragraph && carries_mark(indented.rest)) {
                    open_->marked = true;
                }
                return;
            }
            close();
        }
        const bool in_section = !sections_.empty();
        const bool section_kept = in_section && kept_[section_];
        const SectionKind kind = in_section ? sections_[section_].kind : SectionKind::preamble;
        if (!section_kept) {
            // A paragraph outside a list is kept as an item is, by any of its lines.
            open_ = Open{at,
                         line_number,
                         indented.columns,
                         next,
                         false,
                         false,
                         carries_mark(item ? item->text : indented.rest),
                         !item};
        }
        if (item) {
            if (kind == SectionKind::fixed) {
                ++left_out_.fixes;
            } else {
                ++left_out_.other_changes;
            }
        } else {
            ++left_out_.text_lines;
        }
    }

    void close() {
        if (!open_) return;
        if (open_->marked) {
            found_.push_back(body_span(body_, open_->start, open_->end, open_->line));
        }
        open_.reset();
    }

    std::string_view body_;
    const std::vector<ReleaseSection>& sections_;
    const std::vector<bool>& kept_;
    std::size_t section_ = 0;  // the section the current line is in
    VerbatimBlocks verbatim_;
    std::optional<Open> open_;
    std::vector<BodySpan> found_;
    LeftOut left_out_;
};

// Whether a section holds anything under its title: a heading with nothing under it up to the
// next title is none to show.
bool has_content(std::string_view body, const ReleaseSection& section) {
    const std::size_t end = section.span.offset + section.span.text.size();
    // The start of the line after the one `at` stands in.
    auto next_line = [&](std::size_t at) {
        const std::size_t line_end = body.find_first_of("\r\n", at);
        return line_end == std::string_view::npos ? body.size()
                                                  : start_of_next_line(body, line_end);
    };
    std::size_t at = section.span.offset;
    if (!section.title.empty()) {
        at = std::min(next_line(static_cast<std::size_t>(section.title.data() - body.data()) +
                                section.title.size()),
                      end);
        // A setext title's underline.
        const std::size_t underline_end = std::min(next_line(at), end);
        const std::string_view underline = body.substr(at, underline_end - at);
        if (is_setext_underline(underline.substr(0, underline.find_first_of("\r\n")))) {
            at = underline_end;
        }
    }
    return std::any_of(body.begin() + static_cast<std::ptrdiff_t>(at),
                       body.begin() + static_cast<std::ptrdiff_t>(end),
                       [](char c) { return !is_blank(c) && c != '\n' && c != '\r'; });
}

}  // namespace

bool carries_mark(std::string_view text) {
    return marks_breaking(text) || marks_removal(text) ||
           find_lower(text, "deprecat") != std::string_view::npos || marks_requirement(text) ||
           marks_vulnerability(text);
}

ReleaseHighlights select_highlights(std::string_view body,
                                    const std::vector<ReleaseSection>& sections) {
    ReleaseHighlights highlights;
    // The opening text is kept where titled sections follow it: a body of no titles is a list
    // of changes like any section's.
    const bool titled = std::any_of(sections.begin(), sections.end(), [](const ReleaseSection& s) {
        return s.kind != SectionKind::preamble;
    });
    std::vector<bool> kept(sections.size(), false);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const ReleaseSection& section = sections[i];
        const bool kind_kept =
            is_highlight_kind(section.kind) || (section.kind == SectionKind::preamble && titled);
        kept[i] = kind_kept && has_content(body, section);
    }
    MarkedBullets walker(body, sections, kept);
    const std::vector<BodySpan> bullets = walker.find();
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (kept[i] && sections[i].kind == SectionKind::preamble) {
            // Without the blank lines under the heading.
            BodySpan span = sections[i].span;
            for (std::size_t end = span.text.find_first_of("\r\n");
                 end != std::string_view::npos && is_blank_line(span.text.substr(0, end));
                 end = span.text.find_first_of("\r\n")) {
                const std::size_t next = start_of_next_line(span.text, end);
                span.text.remove_prefix(next);
                span.offset += next;
                ++span.line;
            }
            highlights.parts.push_back({SectionKind::preamble, false, span});
        }
    }
    for (auto kind = SectionKind::breaking; is_highlight_kind(kind);
         kind = static_cast<SectionKind>(static_cast<int>(kind) + 1)) {
        for (std::size_t i = 0; i < sections.size(); ++i) {
            if (kept[i] && sections[i].kind == kind) {
                highlights.parts.push_back({kind, false, sections[i].span});
            }
        }
        if (kind == SectionKind::breaking) {
            for (const BodySpan& bullet : bullets) highlights.parts.push_back({kind, true, bullet});
        }
    }
    highlights.none = highlights.parts.empty();
    if (highlights.none) highlights.left_out = walker.left_out();
    return highlights;
}

ReleaseHighlights select_highlights(std::string_view body) {
    return select_highlights(body, split_release_body(body));
}

}  // namespace brox
