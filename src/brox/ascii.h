#pragma once

// Character classes of the ASCII formats brox parses (versions, dates, Markdown's lines),
// independent of the C locale that <cctype> consults, and the trims they make.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace brox {

constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

constexpr bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr char to_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A blank, as Markdown has it: a space or a tab.
constexpr bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

constexpr bool is_line_end(char c) {
    return c == '\n' || c == '\r';
}

// A blank or a line end: a setext heading's title spans lines.
constexpr bool is_space(char c) {
    return is_blank(c) || is_line_end(c);
}

constexpr std::string_view trim_trailing_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

constexpr std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    return trim_trailing_blanks(text);
}

// Without the blanks and line ends around it.
constexpr std::string_view trim_spaces(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// The first LF or CR at or after `from`, or the text's size: eight bytes at a time, as most
// lines a changelog reader passes over are short and many.
inline std::size_t find_line_end(std::string_view text, std::size_t from) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    constexpr std::uint64_t kLf = 0x0a0a0a0a0a0a0a0aULL;
    constexpr std::uint64_t kCr = 0x0d0d0d0d0d0d0d0dULL;
    std::size_t at = from;
    if constexpr (std::endian::native == std::endian::little) {
        for (; at + 8 <= text.size(); at += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + at, 8);
            const std::uint64_t lf = word ^ kLf;
            const std::uint64_t cr = word ^ kCr;
            // The lowest byte flagged is the first LF or CR of the eight, exactly.
            const std::uint64_t found = ((lf - kOnes) & ~lf & kHigh) | ((cr - kOnes) & ~cr & kHigh);
            if (found != 0) return at + static_cast<std::size_t>(std::countr_zero(found) / 8);
        }
    }
    for (; at < text.size(); ++at) {
        if (is_line_end(text[at])) return at;
    }
    return text.size();
}

// Where the next line starts after the line end at `end` (an LF, a CR or a CRLF), or the text's
// size.
constexpr std::size_t start_of_next_line(std::string_view text, std::size_t end) {
    if (end >= text.size()) return text.size();
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') return end + 2;
    return end + 1;
}

constexpr bool is_blank_line(std::string_view line) {
    return std::all_of(line.begin(), line.end(), is_blank);
}

}  // namespace brox
