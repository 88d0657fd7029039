#pragma once

// Character classes of the ASCII formats brox parses (versions, dates), independent of the
// C locale that <cctype> consults.

namespace brox {

constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace brox
