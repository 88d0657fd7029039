#include "brox/changelog/markdown_lines.h"

#include <algorithm>

#include "brox/sys/ascii.h"

namespace brox {
namespace {

// The line after up to three leading spaces; nothing if it is indented further, which makes
// it indented code. A tab there leaves the line starting with the tab, which starts nothing.
std::optional<std::string_view> unindented(std::string_view line) {
    std::size_t spaces = 0;
    while (spaces < line.size() && line[spaces] == ' ') ++spaces;
    if (spaces > 3) return std::nullopt;
    return line.substr(spaces);
}

std::size_t run_of(std::string_view text, char c) {
    std::size_t n = 0;
    while (n < text.size() && text[n] == c) ++n;
    return n;
}

// How a line (without its indentation) opens a block quote or list item, if it does.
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

Opening opening(std::string_view body) {
    if (body.front() == '>') {
        return trim_blanks(body.substr(1)).empty() ? Opening::empty_quote : Opening::interrupting;
    }
    std::size_t marker = 0;
    bool first_number = true;
    if (body.front() == '-' || body.front() == '+' || body.front() == '*') {
        marker = 1;
    } else {
        std::size_t digits = 0;
        while (digits < body.size() && digits < 10 && is_digit(body[digits])) ++digits;
        if (digits == 0 || digits > 9 || digits == body.size()) return Opening::none;
        if (body[digits] != '.' && body[digits] != ')') return Opening::none;
        marker = digits + 1;
        first_number = body.substr(0, digits) == "1";
    }
    if (marker < body.size() && !is_blank(body[marker])) return Opening::none;
    if (trim_blanks(body.substr(marker)).empty()) return Opening::empty_item;
    return first_number ? Opening::interrupting : Opening::starting;
}

// "[label]: destination", which defines a link rather than being text.
bool is_link_definition(std::string_view body) {
    if (body.front() != '[') return false;
    std::size_t close = body.find(']');
    return close != std::string_view::npos && close > 1 && close + 1 < body.size() &&
           body[close + 1] == ':' && body.substr(1, close - 1).find('[') == std::string_view::npos;
}

}  // namespace

bool is_thematic_break(std::string_view body) {
    if (body.empty()) return false;
    const char c = body.front();
    if (c != '-' && c != '*' && c != '_') return false;
    std::size_t count = 0;
    for (char x : body) {
        if (x == c) {
            ++count;
        } else if (!is_blank(x)) {
            return false;
        }
    }
    return count >= 3;
}

std::optional<Heading> parse_atx_heading(std::string_view line) {
    std::optional<std::string_view> body = unindented(line);
    if (!body) return std::nullopt;
    std::size_t level = run_of(*body, '#');
    if (level == 0 || level > 6) return std::nullopt;
    std::string_view rest = body->substr(level);
    if (!rest.empty() && !is_blank(rest.front())) return std::nullopt;  // "#5" is no heading
    return Heading{static_cast<int>(level), trim_blanks(rest), line};
}

bool is_setext_underline(std::string_view line) {
    std::optional<std::string_view> body = unindented(line);
    if (!body || body->empty() || (body->front() != '=' && body->front() != '-')) return false;
    return trim_blanks(body->substr(run_of(*body, body->front()))).empty();
}

bool VerbatimBlocks::takes(std::string_view line) {
    switch (kind_) {
        case Kind::fence: {
            // Closed by a fence of the same character, at least as long, with nothing after.
            std::optional<std::string_view> body = unindented(line);
            if (body) {
                std::size_t run = run_of(*body, fence_char_);
                if (run >= fence_length_ && trim_blanks(body->substr(run)).empty()) {
                    kind_ = Kind::none;
                }
            }
            return true;
        }
        case Kind::comment:
            if (line.find("-->") != std::string_view::npos) kind_ = Kind::none;
            return true;
        case Kind::none:
            break;
    }
    std::optional<std::string_view> body = unindented(line);
    // Most lines open nothing; only these three characters can.
    if (!body || body->empty() ||
        (body->front() != '`' && body->front() != '~' && body->front() != '<')) {
        return false;
    }
    for (char c : {'`', '~'}) {
        std::size_t run = run_of(*body, c);
        // A backtick fence's info string may hold no backtick: "```a`" is inline code.
        if (run >= 3 && !(c == '`' && body->find('`', run) != std::string_view::npos)) {
            kind_ = Kind::fence;
            fence_char_ = c;
            fence_length_ = run;
            return true;
        }
    }
    if (body->starts_with("<!--")) {
        if (body->find("-->") == std::string_view::npos) kind_ = Kind::comment;
        return true;
    }
    return false;
}

std::optional<Heading> Paragraphs::take(std::string_view line) {
    if (trim_blanks(line).empty()) {
        state_ = State::none;
        return std::nullopt;
    }
    std::optional<std::string_view> body = unindented(line);
    if (!body || body->front() == '\t') {
        // Indented code where no paragraph runs, and a line of the paragraph where one does.
        if (state_ == State::definitions) {
            std::size_t text = 0;
            while (text < line.size() && is_blank(line[text])) ++text;
            start_paragraph(line, line.substr(text));
        }
        continue_paragraph(line);
        return std::nullopt;
    }
    if (std::optional<Heading> heading = parse_atx_heading(line)) {
        state_ = State::none;
        return heading;
    }
    const char c = body->front();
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
            start_paragraph(line, *body);
            continue_paragraph(line);
            return std::nullopt;
        }
        // Under no paragraph of its own, "---" is a thematic break and "-" an empty list item;
        // "=" and "--" are text.
        if (c == '-' && run_of(*body, c) != 2) {
            state_ = State::none;
            return std::nullopt;
        }
    } else if (is_thematic_break(*body)) {
        state_ = State::none;
        return std::nullopt;
    }
    switch (opening(*body)) {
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
        if (is_link_definition(*body)) {
            state_ = State::definitions;
            return std::nullopt;
        }
        start_paragraph(line, *body);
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

std::size_t count_line_ends(std::string_view text, std::size_t from, std::size_t to) {
    std::size_t count = 0;
    std::size_t at = from;
    // A block is read with the byte after it, for the CRs at its end. Each of its bytes adds at
    // most one to its lane; the lanes are summed every 127 blocks, before a lane can overflow.
    auto whole_block = [&] { return at + 16 <= to && at + 17 <= text.size(); };
    while (whole_block()) {
        Bytes16 lanes{};
        for (int block = 0; block < 127 && whole_block(); ++block, at += 16) {
            const Bytes16 bytes = load16(text.data() + at);
            const Bytes16 next = load16(text.data() + at + 1);
            lanes -= (bytes == '\n') | ((bytes == '\r') & ~(next == '\n'));
        }
        for (int lane = 0; lane < 16; ++lane) count += static_cast<std::size_t>(lanes[lane]);
    }
    for (; at < to; ++at) {
        const bool lone_cr = text[at] == '\r' && (at + 1 >= text.size() || text[at + 1] != '\n');
        if (text[at] == '\n' || lone_cr) ++count;
    }
    return count;
}

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view without_byte_order_mark(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    return text;
}

}  // namespace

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
        if (verbatim_.takes(line)) {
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
    std::string_view lines = text_.substr(read_to_, at_ - read_to_);
    std::optional<Heading> heading;
    for (std::size_t from = 0; from < lines.size();) {
        std::size_t end = find_line_end(lines, from);
        heading = paragraphs_.take(lines.substr(from, end - from));
        from = start_of_next_line(lines, end);
    }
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
