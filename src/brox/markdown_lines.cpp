#include "brox/markdown_lines.h"

namespace brox {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The line after up to three leading spaces; nothing if it is indented further, which makes
// it indented code (a tab counts as four spaces).
std::optional<std::string_view> unindented(std::string_view line) {
    std::size_t spaces = 0;
    while (spaces < line.size() && line[spaces] == ' ') ++spaces;
    if (spaces > 3 || (spaces < line.size() && line[spaces] == '\t')) return std::nullopt;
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
    std::string_view title = trim_blanks(rest);
    // A closing sequence is a run of "#" at the end, preceded by a blank or making up the
    // whole title: "## 1.2.0 ##" is titled "1.2.0", "## C#" keeps its "#".
    std::size_t hashes = 0;
    while (hashes < title.size() && title[title.size() - 1 - hashes] == '#') ++hashes;
    if (hashes == title.size()) {
        title = {};
    } else if (hashes > 0 && is_blank(title[title.size() - 1 - hashes])) {
        title = trim_blanks(title.substr(0, title.size() - hashes));
    }
    return AtxHeading{static_cast<int>(level), title};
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
    if (!body) return false;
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

}  // namespace brox
