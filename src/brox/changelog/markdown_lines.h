#pragma once

// The few CommonMark block rules a CHANGELOG.md reader needs: ATX headings ("## 1.2.0"), setext
// headings (a paragraph underlined with "===" or "---"), and the fenced code blocks and HTML
// comments in which such lines are text. Lines end at LF, CRLF or a lone CR.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace brox {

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

// `line` without its line end. Up to three spaces may precede the opening "#"s; a blank or the
// end of the line must follow them.
std::optional<Heading> parse_atx_heading(std::string_view line);

// Three or more "-", "*" or "_", the same each time, with nothing but blanks among and after
// them; `body` comes without its indentation.
bool is_thematic_break(std::string_view body);

// True for a line that underlines a paragraph above it: up to three spaces, a run of "=" or of
// "-", and blanks.
bool is_setext_underline(std::string_view line);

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

// Fed in order every line of a document that VerbatimBlocks does not take, as views into the
// document, says which of them complete a heading: an ATX heading line, or a setext underline
// below a paragraph. A paragraph starts at a line of text after a blank line, a heading, a
// thematic break, a link reference definition or the start of the document, and runs over the
// lines that continue it; a list item or block quote starts one of its own, which no underline
// makes a heading. Lists and block quotes are not followed any further: a paragraph after a
// blank line is taken as at the top level, as an ATX heading indented up to three spaces is.
class Paragraphs {
  public:
    // `line` without its line end. Returns the heading it completes.
    std::optional<Heading> take(std::string_view line);
    // A line of a fenced code block or an HTML comment ends any paragraph.
    void interrupt() { state_ = State::none; }

  private:
    void start_paragraph(std::string_view line, std::string_view text);
    void continue_paragraph(std::string_view line);

    // `nested`: a paragraph in a list item or block quote. `definitions`: link reference
    // definitions, which a paragraph's text may follow as if they were none: what cannot
    // interrupt a paragraph continues it, and starts its text.
    enum class State { none, paragraph, nested, definitions };
    State state_ = State::none;
    const char* first_ = nullptr;       // where the paragraph's text starts
    const char* first_line_ = nullptr;  // where its first line starts
    const char* end_ = nullptr;         // where its last line so far ends
};

// The line ends in [from, to) of `text`: an LF, a CR before an LF, and a lone CR end one line
// each. A CR at to - 1 is looked at with the byte after it, which may lie past `to`.
std::size_t count_line_ends(std::string_view text, std::size_t from, std::size_t to);

// The headings of a document, outside fenced code blocks and HTML comments. A leading UTF-8
// byte-order mark is no part of the first line. The lines in between are never split off: the
// walk looks at the first character of each line (after up to three spaces) for one that can
// start a line that matters ("#", "`", "~", "<", "=", "-"), and finds the next line's start
// sixteen bytes at a time; inside a comment, "-->" is searched for with memchr. Only a line that
// can be a setext underline makes the lines above it be read one by one, and only back to the
// last line that ended every paragraph.
class Headings {
  public:
    explicit Headings(std::string_view text);

    // The next heading; nothing after the last.
    std::optional<Heading> next();

  private:
    std::size_t next_candidate();
    bool underlines_at(std::size_t mark) const;
    std::optional<Heading> read_lines_up_to_at();
    void end_paragraphs();

    std::string_view text_;
    std::size_t at_ = 0;  // where the next line starts
    VerbatimBlocks verbatim_;
    Paragraphs paragraphs_;
    // paragraphs_ has been given (or has been told to end the paragraphs of) every line before
    // this one.
    std::size_t read_to_ = 0;
};

}  // namespace brox
