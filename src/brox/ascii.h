#pragma once

// Character classes of the ASCII formats brox parses (versions, dates, Markdown's lines),
// independent of the C locale that <cctype> consults, the trims they make, and the scans for a
// line end or a letter that a long changelog's reading spends its time in.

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

// Where the first byte at or after `at` that `is` holds for stands, or the text's size: eight
// bytes at a time, `flags` giving 0x80 in the first of the eight that `is` holds for (and what
// it likes in those after it, and nothing for a byte 0xff). The last bytes are read as the
// text's last eight, those before them made 0xff. Short texts are looked through byte by byte.
template <typename Flags, typename Is>
std::size_t find_byte(std::string_view text, std::size_t at, Flags flags, Is is) {
    if constexpr (std::endian::native == std::endian::little) {
        if (text.size() >= 8) {
            std::uint64_t word = 0;
            for (; at + 8 <= text.size(); at += 8) {
                std::memcpy(&word, text.data() + at, 8);
                if (const std::uint64_t found = flags(word)) {
                    return at + static_cast<std::size_t>(std::countr_zero(found) / 8);
                }
            }
            if (at >= text.size()) return text.size();
            const std::size_t last = text.size() - 8;
            std::memcpy(&word, text.data() + last, 8);
            word |= ~(~std::uint64_t{0} << (8 * (at - last)));
            const std::uint64_t found = flags(word);
            return found == 0 ? text.size()
                              : last + static_cast<std::size_t>(std::countr_zero(found) / 8);
        }
    }
    while (at < text.size() && !is(text[at])) ++at;
    return at;
}

// The first LF or CR at or after `from`, or the text's size: eight bytes at a time, as most
// lines a changelog reader passes over are short and many.
inline std::size_t find_line_end(std::string_view text, std::size_t from) {
    constexpr auto line_ends = [](std::uint64_t word) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
        const std::uint64_t lf = word ^ (kOnes * '\n');
        const std::uint64_t cr = word ^ (kOnes * '\r');
        // A byte that is zero here is flagged, and may make the bytes after it flagged too.
        return ((lf - kOnes) & ~lf & kHigh) | ((cr - kOnes) & ~cr & kHigh);
    };
    return find_byte(text, from, line_ends, is_line_end);
}

// The first ASCII letter at or after `from`, or the text's size.
inline std::size_t find_letter(std::string_view text, std::size_t from) {
    constexpr auto letters = [](std::uint64_t word) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
        constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
        // In lower case, a letter is a byte above '`' and below '{'; each byte is tested on its
        // own (no carry crosses into the next), and none with its high bit set counts.
        const std::uint64_t x = word | (kOnes * 0x20);
        const std::uint64_t low = x & kLow7;
        return (kOnes * (127 + '{') - low) & ~x & (low + kOnes * (127 - '`')) & kHigh;
    };
    return find_byte(text, from, letters, is_letter);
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
