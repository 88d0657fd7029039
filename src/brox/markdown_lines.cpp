#include "brox/markdown_lines.h"

namespace brox {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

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

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<AtxHeading> parse_atx_heading(std::string_view line) {
    std::optional<std::string_view> body = unindented(line);
    if (!body) return std::nullopt;
    std::size_t level = run_of(*body, '#');
    if (level == 0 || level > 6) return std::nullopt;
    std::string_view rest = body->substr(level);
    if (!rest.empty() && !is_blank(rest.front())) return std::nullopt;  // "#5" is no heading
    return AtxHeading{static_cast<int>(level), trim_blanks(rest)};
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

namespace {

constexpr std::string_view kMarks = "#`~<";

}  // namespace

HeadingLines::HeadingLines(std::string_view text) : text_(text) {
    for (std::size_t i = 0; i < kMarks.size(); ++i) next_mark_[i] = text_.find(kMarks[i]);
}

std::optional<std::string_view> HeadingLines::next() {
    for (;;) {
        std::size_t start = next_candidate();
        if (start == std::string_view::npos) {
            at_ = text_.size();
            return std::nullopt;
        }
        std::size_t end = text_.find('\n', start);
        std::string_view line = text_.substr(start, end - start);
        at_ = end == std::string_view::npos ? text_.size() : end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!verbatim_.takes(line)) return line;
    }
}

// Where the line that holds `mark` starts, if nothing but up to three spaces precede the mark
// on it; npos otherwise.
std::size_t HeadingLines::line_start_of(std::size_t mark) const {
    std::size_t start = mark;
    for (int spaces = 0; spaces < 3 && start > 0 && text_[start - 1] == ' '; ++spaces) --start;
    return start == 0 || text_[start - 1] == '\n' ? start : std::string_view::npos;
}

// The start of the next line at or after at_ that may matter in the current state: the line
// that ends an open comment, a line that may close an open fence, or otherwise a line starting
// with any of the marks.
std::size_t HeadingLines::next_candidate() {
    if (at_ >= text_.size()) return std::string_view::npos;
    if (verbatim_.in_comment()) {
        std::size_t close = text_.find("-->", at_);
        if (close == std::string_view::npos) return close;
        // at_ starts a line, so this looks back no further than the start of close's line.
        std::size_t line_end = text_.rfind('\n', close);
        return line_end == std::string_view::npos ? 0 : line_end + 1;
    }
    const char fence = verbatim_.fence_char();
    for (;;) {
        std::size_t best = std::string_view::npos;
        std::size_t best_mark = 0;
        for (std::size_t i = 0; i < kMarks.size(); ++i) {
            if (fence != '\0' && kMarks[i] != fence) continue;
            std::size_t& position = next_mark_[i];
            if (position != std::string_view::npos && position < at_) {
                position = text_.find(kMarks[i], at_);
            }
            if (position < best) {
                best = position;
                best_mark = i;
            }
        }
        if (best == std::string_view::npos) return best;
        std::size_t start = line_start_of(best);
        if (start != std::string_view::npos) return start;
        next_mark_[best_mark] = text_.find(kMarks[best_mark], best + 1);
    }
}

}  // namespace brox
