#include "brox/changelog/headings.h"

#include "brox/changelog/lines.h"
#include "brox/sys/ascii.h"

namespace brox {
namespace {

// How a line (without its indentation, `body`) opens a block quote or list item, if it does.
enum class Opening {
    none,
    // A block quote, or a list item with text after its marker ("- a", "1. a"): it ends a
    // paragraph above it and starts one of its own.
    interrupting,
    // An ordered list item numbered other than 1: it continues a paragraph above it.
    starting,
    // An empty list item: it continues a paragraph above it, and holds none itself.
    empty_item,
    // An empty block quote: it ends a paragraph above it, and holds none itself.
    empty_quote,
};

Opening opening(std::string_view line, std::string_view body) {
    if (body.front() == '>') {
        return trim_blanks(body.substr(1)).empty() ? Opening::empty_quote : Opening::interrupting;
    }
    const std::optional<ListItem> item = list_item(line);
    if (!item) return Opening::none;
    if (item->text.empty()) return Opening::empty_item;
    return item->bullet() || item->first_number ? Opening::interrupting : Opening::starting;
}

}  // namespace

std::optional<Heading> Paragraphs::advance(std::string_view line) {
    if (trim_blanks(line).empty()) {
        state_ = State::none;
        return std::nullopt;
    }
    const Indented indented = indentation(line);
    if (indented.columns > 3) {
        // Indented code where no paragraph runs, and a line of the paragraph where one does.
        if (state_ == State::definitions) start_paragraph(line, indented.rest);
        continue_paragraph(line);
        return std::nullopt;
    }
    const std::string_view body = indented.rest;
    if (std::optional<Heading> heading = parse_atx_heading(line)) {
        state_ = State::none;
        return heading;
    }
    const char c = body.front();
    if (is_setext_underline(line)) {
        if (state_ == State::paragraph) {
            state_ = State::none;
            std::string_view text(first_, static_cast<std::size_t>(end_ - first_));
            const auto written = static_cast<std::size_t>(line.data() + line.size() - first_line_);
            return Heading{c == '=' ? 1 : 2, trim_blanks(text),
                           std::string_view(first_line_, written)};
        }
        // Under link reference definitions alone, an underline underlines nothing and is the
        // first line of a paragraph's text.
        if (state_ == State::definitions) {
            start_paragraph(line, body);
            continue_paragraph(line);
            return std::nullopt;
        }
        // Under no paragraph of its own, "---" is a thematic break and "-" an empty list item;
        // "=" and "--" are text.
        if (c == '-' && run_of(body, c) != 2) {
            state_ = State::none;
            return std::nullopt;
        }
    } else if (is_thematic_break(line)) {
        state_ = State::none;
        return std::nullopt;
    }
    switch (opening(line, body)) {
        case Opening::interrupting:
            state_ = State::nested;
            return std::nullopt;
        case Opening::empty_quote:
            state_ = State::none;
            return std::nullopt;
        case Opening::starting:
            if (state_ == State::none) {
                state_ = State::nested;
                return std::nullopt;
            }
            break;
        case Opening::empty_item:
            if (state_ == State::none) return std::nullopt;
            break;
        case Opening::none:
            break;
    }
    if (state_ == State::none || state_ == State::definitions) {
        if (is_link_definition(line)) {
            state_ = State::definitions;
            return std::nullopt;
        }
        start_paragraph(line, body);
    }
    continue_paragraph(line);
    return std::nullopt;
}

void Paragraphs::start_paragraph(std::string_view line, std::string_view text) {
    state_ = State::paragraph;
    first_ = text.data();
    first_line_ = line.data();
}

void Paragraphs::continue_paragraph(std::string_view line) {
    if (state_ == State::paragraph) end_ = line.data() + line.size();
}

Headings::Headings(std::string_view text) : text_(without_byte_order_mark(text)) {}

std::optional<Heading> Headings::next() {
    for (;;) {
        std::size_t start = next_candidate();
        if (start == std::string_view::npos) {
            at_ = text_.size();
            return std::nullopt;
        }
        std::size_t end = find_line_end(text_, start);
        std::string_view line = text_.substr(start, end - start);
        at_ = start_of_next_line(text_, end);
        if (verbatim_.advance(line)) {
            end_paragraphs();
            continue;
        }
        if (std::optional<Heading> heading = parse_atx_heading(line)) {
            end_paragraphs();
            return heading;
        }
        if (is_setext_underline(line)) {
            if (std::optional<Heading> heading = read_lines_up_to_at()) return heading;
        }
    }
}

// Every line before at_ that paragraphs_ has not been given was skipped as one that can end no
// paragraph and complete no heading; an underline's meaning depends on them, so they are read
// now, this once.
std::optional<Heading> Headings::read_lines_up_to_at() {
    LineCursor lines(text_.substr(0, at_), read_to_);
    std::optional<Heading> heading;
    for (Line line; lines.next(line);) heading = paragraphs_.advance(line.text);
    read_to_ = at_;
    return heading;
}

void Headings::end_paragraphs() {
    paragraphs_.interrupt();
    read_to_ = at_;
}

// False for the "-" or "=" at `mark` when a run of itself and blanks up to the line end does not
// follow it: a line starting so ("- Fixed a bug.") is no setext underline, and is passed over
// here without being split off.
bool Headings::underlines_at(std::size_t mark) const {
    const char c = text_[mark];
    std::size_t at = mark + 1;
    while (at < text_.size() && text_[at] == c) ++at;
    while (at < text_.size() && is_blank(text_[at])) ++at;
    return at == text_.size() || is_line_end(text_[at]);
}

namespace {

bool is_mark(char c) {
    return c == '#' || c == '`' || c == '~' || c == '<' || c == '=' || c == '-';
}

}  // namespace

// The start of the next line at or after at_ that may matter in the current state: the line
// that ends an open comment, a line that may close an open fence, or otherwise a line starting
// with any of the marks.
std::size_t Headings::next_candidate() {
    if (at_ >= text_.size()) return std::string_view::npos;
    if (verbatim_.in_comment()) {
        std::size_t close = text_.find("-->", at_);
        if (close == std::string_view::npos) return close;
        // at_ starts a line, so this looks back no further than the start of close's line.
        std::size_t start = close;
        while (start > at_ && !is_line_end(text_[start - 1])) --start;
        return start;
    }
    const char fence = verbatim_.fence_char();
    for (std::size_t start = at_; start < text_.size();) {
        std::size_t mark = start;
        while (mark < text_.size() && mark - start < 3 && text_[mark] == ' ') ++mark;
        if (mark < text_.size()) {
            const char c = text_[mark];
            if (fence != '\0' ? c == fence
                              : is_mark(c) && ((c != '-' && c != '=') || underlines_at(mark))) {
                return start;
            }
        }
        const std::size_t end = find_line_end(text_, mark);
        if (end >= text_.size()) break;
        start = start_of_next_line(text_, end);
    }
    return std::string_view::npos;
}

}  // namespace brox
