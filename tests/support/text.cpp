/*
 * Checks, trims, lower-cases and normalises text for the tests, with ICU doing the Unicode work.
 * Checking and trimming walk the UTF-8 bytes in place, while lossy decoding and lower-casing go
 * through a UnicodeString and back, so invalid bytes leave those two as U+FFFD. These paths share
 * one length guard, which throws for text beyond 32-bit indexing. The placeholder rewriting
 * matches plain bytes and needs no ICU.
 */
#include "text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <stdexcept>

namespace brox_test {

namespace {

// ICU indexes text with int32_t.
std::int32_t icu_length(std::string_view bytes) {
    if (bytes.size() > INT32_MAX) throw std::length_error("text too long for ICU");
    return static_cast<std::int32_t>(bytes.size());
}

// fromUTF8 replaces every maximal invalid subsequence with U+FFFD.
icu::UnicodeString to_unicode(std::string_view bytes) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), icu_length(bytes)));
}

std::string to_utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::int32_t length = icu_length(bytes);
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        // U8_NEXT moves i past the sequence it reads, so the loop has no increment of its own; an
        // ill-formed sequence gives a negative c.
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
    return to_utf8(to_unicode(bytes));
}

std::string trim_unicode_whitespace(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::int32_t length = icu_length(text);

    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c;
        // begin is the lower limit, so this scan stops where the forward one ended. Text of white
        // space alone never gets here: begin already equals length.
        U8_PREV(s, begin, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return std::string(
        text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

std::string to_lower_full(std::string_view text) {
    icu::UnicodeString unicode = to_unicode(text);
    unicode.toLower(icu::Locale::getRoot());
    return to_utf8(unicode);
}

std::string with_placeholders(std::string text, const std::filesystem::path& home) {
    const std::string path = home.string();
    for (std::size_t at = text.find(path); at != std::string::npos;
         at = text.find(path, at + std::string_view("<home>").size())) {
        text.replace(at, path.size(), "<home>");
    }
    constexpr std::string_view kTemporary = ".tmp.";
    for (std::size_t at = text.find(kTemporary); at != std::string::npos;
         at = text.find(kTemporary, at + kTemporary.size())) {
        const std::size_t digits = at + kTemporary.size();
        const std::size_t end = text.find_first_not_of("0123456789", digits);
        // For ".tmp.4242:" the count is 4 and the digits become "<pid>"; for ".tmp.;" it is 0 and
        // the text stays as it is.
        const std::size_t count = (end == std::string::npos ? text.size() : end) - digits;
        if (count > 0) text.replace(digits, count, "<pid>");
    }
    return text;
}

}  // namespace brox_test
