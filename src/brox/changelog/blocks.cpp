#include "brox/changelog/blocks.h"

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

constexpr std::size_t kMaxLabel = 999;

// Past a backslash escape at `at` (a backslash before ASCII punctuation), or at `at` itself.
std::size_t past_escape(std::string_view text, std::size_t at) {
    return text[at] == '\\' && at + 1 < text.size() && is_punctuation(text[at + 1]) ? at + 2 : at;
}

// The end of a link destination at `at`, or npos: "<...>" on one line, or a run of characters
// that are no blanks or controls, whose unescaped parentheses balance.
std::size_t destination_end(std::string_view line, std::size_t at) {
    if (line[at] == '<') {
        for (++at; at < line.size() && line[at] != '>';
             at = std::max(at + 1, past_escape(line, at))) {
            if (line[at] == '<') return std::string_view::npos;
        }
        return at < line.size() ? at + 1 : std::string_view::npos;
    }
    int depth = 0;
    const std::size_t start = at;
    while (at < line.size() && !is_blank(line[at])) {
        const auto c = static_cast<unsigned char>(line[at]);
        if (c < 0x20 || c == 0x7f) return std::string_view::npos;
        if (const std::size_t escaped = past_escape(line, at); escaped != at) {
            at = escaped;
            continue;
        }
        if (c == '(') ++depth;
        if (c == ')' && --depth < 0) return std::string_view::npos;
        ++at;
    }
    return at > start && depth == 0 ? at : std::string_view::npos;
}

// The end of a link title at `at` ("...", '...' or (...)), or npos when it does not close on
// the line.
std::size_t title_end(std::string_view line, std::size_t at) {
    const char open = line[at];
    const char close = open == '(' ? ')' : open;
    if (open != '"' && open != '\'' && open != '(') return std::string_view::npos;
    for (++at; at < line.size(); at = std::max(at + 1, past_escape(line, at))) {
        if (line[at] == close) return at + 1;
        if (open == '(' && line[at] == '(') return std::string_view::npos;
    }
    return std::string_view::npos;
}

}  // namespace

Indented indentation(std::string_view line) {
    std::size_t columns = 0;
    std::size_t i = 0;
    for (; i < line.size() && is_blank(line[i]); ++i) {
        columns = line[i] == '\t' ? columns + 4 - columns % 4 : columns + 1;
    }
    return {columns, line.substr(i)};
}

std::optional<Heading> parse_atx_heading(std::string_view line) {
    std::optional<std::string_view> body = unindented(line);
    if (!body) return std::nullopt;
    const std::size_t level = run_of(*body, '#');
    if (level == 0 || level > 6) return std::nullopt;
    const std::string_view rest = body->substr(level);
    if (!rest.empty() && !is_blank(rest.front())) return std::nullopt;  // "#5" is no heading
    return Heading{static_cast<int>(level), trim_blanks(rest), line};
}

bool is_setext_underline(std::string_view line) {
    std::optional<std::string_view> body = unindented(line);
    if (!body || body->empty() || (body->front() != '=' && body->front() != '-')) return false;
    return trim_blanks(body->substr(run_of(*body, body->front()))).empty();
}

bool is_thematic_break(std::string_view line) {
    std::optional<std::string_view> body = unindented(line);
    if (!body || body->empty()) return false;
    const char c = body->front();
    if (c != '-' && c != '*' && c != '_') return false;
    std::size_t count = 0;
    for (char x : *body) {
        if (x == c) {
            ++count;
        } else if (!is_blank(x)) {
            return false;
        }
    }
    return count >= 3;
}

std::optional<ListItem> list_item(std::string_view line) {
    const Indented indented = indentation(line);
    const std::string_view rest = indented.rest;
    if (rest.empty()) return std::nullopt;
    ListItem item;
    item.column = indented.columns;
    std::size_t marker_end = 0;
    if (rest.front() == '-' || rest.front() == '+' || rest.front() == '*') {
        item.marker = rest.front();
        marker_end = 1;
    } else {
        std::size_t digits = 0;
        while (digits < rest.size() && digits < 10 && is_digit(rest[digits])) ++digits;
        if (digits == 0 || digits > 9 || digits == rest.size()) return std::nullopt;
        if (rest[digits] != '.' && rest[digits] != ')') return std::nullopt;
        item.marker = rest[digits];
        // Numbered 1, as "1." or "001." is: its value, not its digits.
        const std::string_view number = rest.substr(0, digits);
        item.first_number = number.back() == '1' && number.find_first_not_of('0') == digits - 1;
        marker_end = digits + 1;
    }
    if (marker_end < rest.size() && !is_blank(rest[marker_end])) return std::nullopt;
    if (is_thematic_break(rest)) return std::nullopt;
    item.text = trim_blanks(rest.substr(marker_end));
    return item;
}

bool is_link_definition(std::string_view line) {
    std::optional<std::string_view> body = unindented(line);
    if (!body || body->empty() || body->front() != '[') return false;
    const std::string_view text = *body;
    std::size_t at = 1;
    bool has_text = false;
    for (; at < text.size() && text[at] != ']'; at = std::max(at + 1, past_escape(text, at))) {
        if (text[at] == '[') return false;
        has_text = has_text || !is_blank(text[at]);
    }
    if (at >= text.size() || !has_text || at - 1 > kMaxLabel) return false;
    if (at + 1 >= text.size() || text[at + 1] != ':') return false;
    at = skip_blanks(text, at + 2);
    if (at >= text.size()) return false;
    at = destination_end(text, at);
    if (at == std::string_view::npos) return false;
    const std::size_t title = skip_blanks(text, at);
    if (title == text.size()) return true;
    if (title == at) return false;  // a title is set apart from the destination
    const std::size_t end = title_end(text, title);
    return end != std::string_view::npos && skip_blanks(text, end) == text.size();
}

bool VerbatimBlocks::advance(std::string_view line) {
    switch (kind_) {
        case Kind::fence: {
            // Closed by a fence of the same character, at least as long, with nothing after.
            std::optional<std::string_view> body = unindented(line);
            if (body) {
                const std::size_t run = run_of(*body, fence_char_);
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
        const std::size_t run = run_of(*body, c);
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

}  // namespace brox
