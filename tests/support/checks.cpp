/*
 * Builds the failure messages of the checks and throws them as CheckFailure. An unequal pair is
 * first put into debug form, so that quotes, line ends and stray bytes in either value can be seen
 * in the report, and then laid out under the caller's message.
 */
#include "checks.h"

#include <fmt/format.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace brox_test {

void fail(std::string message) {
    throw CheckFailure(message);
}

std::string debug_form(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::string out = "\"";
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c;
        // Moves i past the whole sequence and makes c negative when it is ill-formed. The saved
        // start lets both outcomes go back to the raw bytes.
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            // Bytes that are not UTF-8 are shown, not hidden behind U+FFFD.
            for (std::int32_t j = start; j < i; ++j) out += fmt::format("\\x{:02x}", s[j]);
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20 || (c >= 0x7f && c < 0xa0)) {
                    out += fmt::format("\\u{{{:x}}}", c);
                } else {
                    out.append(text.substr(static_cast<std::size_t>(start),
                                           static_cast<std::size_t>(i - start)));
                }
        }
    }
    out += '"';
    return out;
}

std::string debug_form(std::int64_t number) {
    return std::to_string(number);
}

namespace {

[[noreturn]] void fail_unequal(std::string_view message, const std::string& left,
                               const std::string& right) {
    fail(fmt::format("{}\n  left: {}\n right: {}", message, left, right));
}

}  // namespace

void check_eq(std::string_view left, std::string_view right, std::string_view message) {
    // The debug forms are built only for a mismatch.
    if (left != right) fail_unequal(message, debug_form(left), debug_form(right));
}

void check_eq(std::int64_t left, std::int64_t right, std::string_view message) {
    if (left != right) fail_unequal(message, debug_form(left), debug_form(right));
}

}  // namespace brox_test
