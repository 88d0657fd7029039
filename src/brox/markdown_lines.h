#pragma once

// The few CommonMark block rules a CHANGELOG.md reader needs, line by line: ATX headings, and
// the fenced code blocks and HTML comments in which a line starting with "#" is text.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace brox {

struct AtxHeading {
    int level = 0;  // 1 to 6, the number of opening "#"
    // Without the blanks around it. A closing "#" sequence stays: after a blank, it is no part
    // of anything a release heading reads.
    std::string_view title;
};

// `line` without its line end. Up to three spaces may precede the opening "#"s; a blank or the
// end of the line must follow them.
std::optional<AtxHeading> parse_atx_heading(std::string_view line);

// Fed every line of a document in order, says which lines belong to a fenced code block
// (``` or ~~~) or an HTML comment (<!-- to -->), the lines that open and close them included.
// A block left open runs to the end of the document, as CommonMark has it.
class VerbatimBlocks {
  public:
    bool takes(std::string_view line);

    bool in_comment() const { return kind_ == Kind::comment; }
    // The character of the open fence, or 0 outside one.
    char fence_char() const { return kind_ == Kind::fence ? fence_char_ : '\0'; }

  private:
    enum class Kind { none, fence, comment };
    Kind kind_ = Kind::none;
    char fence_char_ = 0;
    std::size_t fence_length_ = 0;
};

// The lines of a document that can be ATX headings: outside fenced code blocks and HTML
// comments, and starting with "#" after up to three spaces, though some lines that cannot be
// headings come too. The lines in between are never split off: the few characters that can
// start a line that matters ("#", "`", "~", "<", or "-->" to end a comment) are searched for
// with memchr, each from where its last search ended, so a long changelog is passed over at
// memchr's speed rather than at a call per line.
class HeadingLines {
  public:
    explicit HeadingLines(std::string_view text);

    // The next such line, without its line end; nothing after the last.
    std::optional<std::string_view> next();

  private:
    std::size_t next_candidate();
    std::size_t line_start_of(std::size_t mark) const;

    std::string_view text_;
    std::size_t at_ = 0;  // where the next line starts
    VerbatimBlocks verbatim_;
    // For each character that can start a line that matters, its first position at or after
    // where it was last searched from (npos: none after it).
    std::array<std::size_t, 4> next_mark_{};
};

}  // namespace brox
