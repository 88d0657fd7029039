#pragma once
// Text as the checks see it, through ICU.

#include <filesystem>
#include <string>
#include <string_view>

namespace brox_test {

// Strict UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// UTF-8 decoding that never fails: each invalid sequence becomes U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// Removes Unicode White_Space at both ends.
std::string trim_unicode_whitespace(std::string_view text);
inline bool is_trimmed_empty(std::string_view text) {
    return trim_unicode_whitespace(text).empty();
}

// Full Unicode lower-casing (root locale).
std::string to_lower_full(std::string_view text);

// The checks' plain, case-sensitive substring test.
inline bool contains(std::string_view text, std::string_view piece) {
    return text.find(piece) != std::string_view::npos;
}

// `text` with `home`'s path written "<home>" and the pid in the name of a temporary file
// (".tmp.<pid>") written "<pid>": the form in which the tests write the lines brox prints.
std::string with_placeholders(std::string text, const std::filesystem::path& home);

}  // namespace brox_test
