#pragma once

// The lines of a changelog. A line ends at an LF, a CRLF or a lone CR, as Markdown has it; the
// last line of a text may have no line end. Every part of the reader that goes line by line
// goes with LineCursor.

#include <cstddef>
#include <string_view>

namespace brox {

struct Line {
    std::string_view text;   // without its line end
    std::size_t begin = 0;   // where it starts in the text
    std::size_t end = 0;     // where its line end starts (or the text ends)
    std::size_t next = 0;    // where the next line starts (or the text ends)
    std::size_t number = 0;  // 1-based, counted from where the cursor started
};

// Steps through the lines of a text from a byte that starts a line.
class LineCursor {
  public:
    // `number` is the number of the line that starts at `from`.
    explicit LineCursor(std::string_view text, std::size_t from = 0, std::size_t number = 1)
        : text_(text), at_(from), number_(number) {}

    // The next line into `line`; false after the last.
    bool next(Line& line);

    // Where the next line starts, and its number.
    std::size_t at() const { return at_; }
    std::size_t number() const { return number_; }

  private:
    std::string_view text_;
    std::size_t at_;
    std::size_t number_;
};

// The line ends in [from, to) of `text`: an LF, a CR before an LF, and a lone CR end one line
// each. A CR at to - 1 is looked at with the byte after it, which may lie past `to`.
std::size_t count_line_ends(std::string_view text, std::size_t from, std::size_t to);

// The 1-based number of the line that holds the byte at `offset`.
std::size_t line_at_offset(std::string_view text, std::size_t offset);

// `text` without a leading UTF-8 byte-order mark, which is no part of its first line.
std::string_view without_byte_order_mark(std::string_view text);

// How many lines `text` holds: its line ends, and one more for a last line without one.
std::size_t lines_in(std::string_view text);

}  // namespace brox
