#pragma once

// The headings of a changelog: ATX headings ("## 1.2.0") and setext headings (a paragraph
// underlined with "===" or "---"), outside fenced code blocks and HTML comments, found as
// CommonMark finds them (blocks.h holds the rules of single lines).

#include <cstddef>
#include <optional>
#include <string_view>

#include "brox/changelog/blocks.h"

namespace brox {

// Fed in order every line of a document that VerbatimBlocks passes over, as views into the
// document, says which of them complete a heading: an ATX heading line, or a setext underline
// below a paragraph. A paragraph starts at a line of text after a blank line, a heading, a
// thematic break, a link reference definition or the start of the document, and runs over the
// lines that continue it; a list item or block quote starts one of its own, which no underline
// makes a heading. Lists and block quotes are not followed any further: a paragraph after a
// blank line is taken as at the top level, as an ATX heading indented up to three spaces is.
class Paragraphs {
  public:
    // Moves past `line` (without its line end): the heading it completes, if it does.
    std::optional<Heading> advance(std::string_view line);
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
