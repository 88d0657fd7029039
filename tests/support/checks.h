#pragma once
// Checks that abort a case with a fixed message. A case fails only by
// throwing CheckFailure; the registered body reports its message.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brox_test {

struct CheckFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(std::string message);

inline void check(bool ok, std::string_view message) {
    if (!ok) fail(std::string(message));
}

// Debug form: texts double-quoted with \" \\ \n \t \r escaped, other
// control characters as \u{hex} and bytes that are not UTF-8 as \xhh;
// numbers in decimal.
std::string debug_form(std::string_view text);
std::string debug_form(std::int64_t number);

// Fails with `message`, then the measured value (left) and the expected
// value (right), both in debug form, each on a line of its own:
//   <message>
//     left: <left>
//    right: <right>
void check_eq(std::string_view left, std::string_view right, std::string_view message);
void check_eq(std::int64_t left, std::int64_t right, std::string_view message);

// The fixed report of taking a value that is not there.
inline constexpr std::string_view kMissingValueReport = "called take() on a missing value";

template <class T>
const T& take(const std::optional<T>& value) {
    if (!value) fail(std::string(kMissingValueReport));
    return *value;
}

}  // namespace brox_test

// A yes-or-no check whose message is the tested expression's own text.
#define BROX_ASSERT(expr) ::brox_test::check(static_cast<bool>(expr), "assertion failed: " #expr)
