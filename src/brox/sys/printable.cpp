/*
 * Turns arbitrary bytes into text fit for a terminal, and shortens text without splitting a UTF-8
 * character. The two escaping functions share one loop, which measures the sequence at the front
 * of the text, appends it raw or escaped, and drops it; a flag decides what becomes of line breaks
 * and tabs. The cut is found separately, by stepping back over continuation bytes.
 */
#include "brox/sys/printable.h"

#include <fmt/format.h>

namespace brox {
namespace {

// The length of the valid UTF-8 sequence at the start of `text` (shortest form, no surrogate,
// at most U+10FFFF), or 0.
std::size_t utf8_length(std::string_view text) {
    // Unsigned, as plain char may be signed and the range checks below would then fail for bytes
    // from 0x80. `text` must not be empty: byte(0) is read unchecked.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    auto continuation = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 are left out, as they could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2)) return 0;
        if (lead == 0xE0 && byte(1) < 0xA0) return 0;  // overlong
        if (lead == 0xED && byte(1) > 0x9F) return 0;  // a surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
        if (lead == 0xF0 && byte(1) < 0x90) return 0;  // overlong
        if (lead == 0xF4 && byte(1) > 0x8F) return 0;  // beyond U+10FFFF
        return 4;
    }
    return 0;
}

}  // namespace

namespace {

// Appends `text` escaped; with `lines`, line breaks and tabs stay as they are.
void append_printable(std::string& out, std::string_view text, bool lines) {
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text[0]);
        std::size_t length = utf8_length(text);
        if (length == 0) {
            out += fmt::format("\\x{:02x}", c);
            // Only the bad byte is consumed, so decoding resumes at the next one: E2 82 'a' gives
            // "\xe2\x82a".
            length = 1;
        } else if (lines && (c == '\n' || c == '\t')) {
            out += static_cast<char>(c);
        } else if (lines && c == '\r') {
            out += '\n';
            if (text.size() > 1 && text[1] == '\n') length = 2;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            // U+0080 to U+009F are C2 80 to C2 9F, so the second byte is the code point itself. It
            // exists, since utf8_length gave 2.
            out += fmt::format("\\x{:02x}", c);
        } else if (c == 0xC2 && static_cast<unsigned char>(text[1]) <= 0x9F) {
            out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[1]));
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_printable(out, text, false);
    return out;
}

std::string printable_lines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_printable(out, text, true);
    return out;
}

std::size_t utf8_cut(std::string_view text, std::size_t max) {
    if (text.size() <= max) return text.size();
    std::size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

std::string quoted_start(std::string_view text, std::size_t shown) {
    if (text.size() <= shown) return fmt::format("{:?}", text);
    return fmt::format("{:?}...", text.substr(0, utf8_cut(text, shown)));
}

}  // namespace brox
