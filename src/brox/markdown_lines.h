#pragma once

// The few CommonMark block rules a CHANGELOG.md reader needs, line by line: ATX headings, and
// the fenced code blocks and HTML comments in which a line starting with "#" is text.

#include <cstddef>
#include <optional>
#include <string_view>

namespace brox {

struct AtxHeading {
    int level = 0;           // 1 to 6, the number of opening "#"
    std::string_view title;  // without the blanks around it and without a closing "#" sequence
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

private:
    enum class Kind { none, fence, comment };
    Kind kind_ = Kind::none;
    char fence_char_ = 0;
    std::size_t fence_length_ = 0;
};

}  // namespace brox
