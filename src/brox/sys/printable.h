#pragma once

// Text from outside brox (session ids, perch ids, paths, values from files and from the
// environment) as it may be shown on a terminal.

#include <cstddef>
#include <string>
#include <string_view>

namespace brox {

// `text` with every control character written as an escape ("\n", "\t", "\r", "\x1b", "\x7f",
// and "\u0085" for the C1 controls, which some terminals obey as escape sequences) and every
// byte that is no part of valid UTF-8 as "\xNN", so that a line stays one line and nothing
// reaches the terminal raw. Valid UTF-8 other than controls is kept as it is.
std::string printable(std::string_view text);

// `text` as printable() makes it, but for line breaks and tabs, which stay, so that text of many
// lines (a changelog's) prints as it reads: a CRLF or a lone CR becomes an LF.
std::string printable_lines(std::string_view text);

// Where to cut `text` to keep at most `max` of its bytes without cutting a UTF-8 character in
// two: `max`, or the start of the character that `max` falls inside.
std::size_t utf8_cut(std::string_view text, std::size_t max);

// The first `shown` bytes of `text` in double quotes, escaped as fmt's "{:?}" escapes them,
// with "..." after the closing quote when the text was longer; never cut inside a UTF-8
// character. For quoting what a file held in one line of a message.
std::string quoted_start(std::string_view text, std::size_t shown);

}  // namespace brox
