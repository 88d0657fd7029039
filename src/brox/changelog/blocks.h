#pragma once

// The CommonMark block rules a changelog reader needs, each in one place: what a single line
// is (an ATX heading, a setext underline, a thematic break, a list item, a link reference
// definition), and which lines fenced code blocks and HTML comments hold. Lines come without
// their line ends (lines.h).

#include <cstddef>
#include <optional>
#include <string_view>

namespace brox {

// A line's indentation in columns, a tab reaching the next multiple of four, and the rest.
struct Indented {
    std::size_t columns = 0;
    std::string_view rest;
};
Indented indentation(std::string_view line);

struct Heading {
    int level = 0;  // 1 to 6; a setext heading is 1 ("===") or 2 ("---")
    // Without the blanks around it. An ATX heading's closing "#" sequence stays: after a blank,
    // it is no part of anything a release heading reads. A setext heading's title is the whole
    // text of its paragraph, from its first line to its last, the line ends between included.
    std::string_view title;
    // The heading as written: its line, or a setext heading's paragraph and underline, from the
    // first byte of its first line (indentation included) to the end of its last line (its line
    // end excluded).
    std::string_view lines;
};

// "## 1.2.0": up to three spaces, one to six "#", then a blank or the end of the line.
std::optional<Heading> parse_atx_heading(std::string_view line);

// True for a line that underlines a paragraph above it: up to three spaces, a run of "=" or of
// "-", and blanks.
bool is_setext_underline(std::string_view line);

// Up to three spaces, then three or more "-", "*" or "_", the same each time, with nothing but
// blanks among and after them.
bool is_thematic_break(std::string_view line);

// A list item's first line: a marker ("-", "+", "*", or one to nine digits and "." or ")")
// followed by a blank or the end of the line, at any indentation; a thematic break ("* * *")
// is none.
struct ListItem {
    char marker = 0;            // '-', '+', '*', or '.' or ')' after a number
    bool first_number = false;  // an ordered item numbered 1: it may interrupt a paragraph
    std::size_t column = 0;     // the marker's column (indentation.columns)
    std::string_view text;      // after the marker and the blanks after it; may be empty

    bool bullet() const { return marker == '-' || marker == '+' || marker == '*'; }
};
std::optional<ListItem> list_item(std::string_view line);

// "[label]: destination", optionally followed by a title, as CommonMark defines a link
// reference definition, on one line: up to three spaces, a label of up to 999 characters with
// one that is no blank and no bracket that is not escaped, a colon, a destination (in angle
// brackets, or a run of non-blanks whose parentheses balance), then a title in quotes or
// parentheses or nothing. (CommonMark lets the destination and the title run onto the lines
// below; a definition cut so is taken as text here.)
bool is_link_definition(std::string_view line);

// Fed every line of a document in order, says which lines belong to a fenced code block
// (``` or ~~~) or an HTML comment (<!-- to -->), the lines that open and close them included.
// A block left open runs to the end of the document, as CommonMark has it.
class VerbatimBlocks {
  public:
    // Moves past `line`: true when it belongs to a fenced code block or an HTML comment.
    bool advance(std::string_view line);

    bool in_comment() const { return kind_ == Kind::comment; }
    // The character of the open fence, or 0 outside one.
    char fence_char() const { return kind_ == Kind::fence ? fence_char_ : '\0'; }
    // Inside a fenced code block or an HTML comment, after the line that opened it.
    bool open() const { return kind_ != Kind::none; }

  private:
    enum class Kind { none, fence, comment };
    Kind kind_ = Kind::none;
    char fence_char_ = 0;
    std::size_t fence_length_ = 0;
};

}  // namespace brox
