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

// ASCII punctuation, which a backslash escapes in Markdown.
constexpr bool is_punctuation(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
           (c >= '{' && c <= '~');
}

// Whether `text` is `lower_word` (given in lower case) in any letter case.
constexpr bool equals_lower(std::string_view text, std::string_view lower_word) {
    if (text.size() != lower_word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (to_lower(text[i]) != lower_word[i]) return false;
    }
    return true;
}

// How many times `c` repeats at the start of `text`.
constexpr std::size_t run_of(std::string_view text, char c) {
    std::size_t n = 0;
    while (n < text.size() && text[n] == c) ++n;
    return n;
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

// Past the blanks at `at`.
constexpr std::size_t skip_blanks(std::string_view text, std::size_t at) {
    while (at < text.size() && is_blank(text[at])) ++at;
    return at;
}

// The byte length of a dash that starts at `at`: a hyphen (1), or in UTF-8 (3) one of U+2010
// to U+2015 (hyphen, non-breaking hyphen, figure dash, en dash, em dash, horizontal bar) or
// U+2212 (minus sign); 0 for none.
constexpr std::size_t dash_at(std::string_view text, std::size_t at) {
    if (at < text.size() && text[at] == '-') return 1;
    if (at + 2 >= text.size() || text[at] != '\xE2') return 0;
    const char second = text[at + 1];
    const char third = text[at + 2];
    const bool general_punctuation = second == '\x80' && third >= '\x90' && third <= '\x95';
    const bool minus = second == '\x88' && third == '\x92';
    return general_punctuation || minus ? 3 : 0;
}

// The byte length of a dash that ends just before `at`, as dash_at has them; 0 for none.
constexpr std::size_t dash_before(std::string_view text, std::size_t at) {
    if (at >= 1 && text[at - 1] == '-') return 1;
    return at >= 3 && dash_at(text, at - 3) == 3 ? 3 : 0;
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

// Sixteen bytes looked at at once, with the vector extension of GCC and Clang (SSE2 on x86-64,
// NEON on arm64): a comparison gives -1 in each byte where it holds, and 0 elsewhere.
using Bytes16 = signed char __attribute__((vector_size(16)));
using UnsignedBytes16 = unsigned char __attribute__((vector_size(16)));

inline Bytes16 load16(const char* bytes) {
    Bytes16 v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

// Where the first of sixteen bytes that `marks` marks (-1) stands, or 16; on a little-endian
// machine, as the first byte is the lowest of the first half.
inline std::size_t first_marked(Bytes16 marks) {
    std::uint64_t halves[2];
    std::memcpy(halves, &marks, sizeof halves);
    if (halves[0] != 0) return static_cast<std::size_t>(std::countr_zero(halves[0]) / 8);
    if (halves[1] != 0) return 8 + static_cast<std::size_t>(std::countr_zero(halves[1]) / 8);
    return 16;
}

// Where the first byte at or after `at` (at most the text's size) that `is` holds for stands, or
// the text's size: sixteen bytes at a time, `marks` marking those that `is` holds for (and no
// byte 0xff). The last bytes are read as the text's last sixteen, those before them made 0xff
// (all sixteen when none is left). Short texts, and texts on a big-endian machine, are looked
// through byte by byte.
template <typename Marks, typename Is>
std::size_t find_byte(std::string_view text, std::size_t at, Marks marks, Is is) {
    if constexpr (std::endian::native == std::endian::little) {
        if (text.size() >= 16) {
            for (; at + 16 <= text.size(); at += 16) {
                const std::size_t found = first_marked(marks(load16(text.data() + at)));
                if (found < 16) return at + found;
            }
            const std::size_t last = text.size() - 16;
            constexpr Bytes16 kLanes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
            const auto seen = static_cast<signed char>(at - last);
            const std::size_t found =
                first_marked(marks(load16(text.data() + last) | (kLanes < seen)));
            return found < 16 ? last + found : text.size();
        }
    }
    while (at < text.size() && !is(text[at])) ++at;
    return at;
}

// The first LF or CR at or after `from`, or the text's size: sixteen bytes at a time, as most
// lines a changelog reader passes over are short and many.
inline std::size_t find_line_end(std::string_view text, std::size_t from) {
    constexpr auto line_ends = [](Bytes16 v) { return (v == '\n') | (v == '\r'); };
    return find_byte(text, from, line_ends, is_line_end);
}

// The first ASCII letter at or after `from`, or the text's size.
inline std::size_t find_letter(std::string_view text, std::size_t from) {
    constexpr auto letters = [](Bytes16 v) {
        // In lower case, a letter is one of the 26 bytes from 'a'.
        const UnsignedBytes16 lower = __builtin_convertvector(v | 0x20, UnsignedBytes16);
        return lower - static_cast<unsigned char>('a') < 26;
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
