// The headings the reader finds in a document, by CommonMark's rules for ATX and setext
// headings and for the blocks that stop a paragraph from being underlined.

#include "brox/changelog/headings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brox {
namespace {

// The headings the scanner finds, with their levels and titles: a setext heading's title is
// the whole text of its paragraph.
TEST(headings, headings_of_a_document) {
    struct Case {
        const char* text;
        std::vector<std::string> headings;  // "<level> <title>"
    };
    const Case cases[] = {
        {"# A\nB\n===\nC\nD\n---\n", {"1 A", "1 B", "2 C\nD"}},
        {"A\r\nB  \r\n---\r\n", {"2 A\r\nB"}},
        {"A\n===\nB\n===\n", {"1 A", "1 B"}},
        {"A\n===\n===\n", {"1 A"}},
        {"===\n---\n", {"2 ==="}},
        {"--\nB\n---\n-\n", {"2 --\nB"}},
        {"A\n- b\n---\nc\n---\n", {"2 c"}},
        {"A\n2. b\n---\n", {"2 A\n2. b"}},
        {"A\n01. b\n---\n", {}},
        {"a) is no list item\n---\n", {"2 a) is no list item"}},
        {"A\n*\n---\n", {"2 A\n*"}},
        {"__\nB\n---\n", {"2 __\nB"}},
        {"-\nA\n---\n", {"2 A"}},
        {"- a\n-\nB\n---\n", {"2 B"}},
        {"- a\n===\n---\n", {}},
        {"A\n>\n---\n", {}},
        {"A\n    b\n---\n", {"2 A\n    b"}},
        {"    a\nB\n---\n", {"2 B"}},
        {"A\n## B\n---\n", {"2 B"}},
        {"A\n```\n---\n```\n---\n", {}},
        {"A\n<!-- c -->\nB\n---\n", {"2 B"}},
        {"#5 is fixed\n---\n", {"2 #5 is fixed"}},
        // Link reference definitions: the text after them is a paragraph's, underlined or not,
        // and an underline right under them is text.
        {"[a]: /u\n2. b\n---\n", {"2 2. b"}},
        {"[a]: /u\n[b]: /v\n    c\n===\n", {"1 c"}},
        {"[a]: /u\n---\nc\n===\n", {"1 ---\nc"}},
        {"A\n\n[a]: /u\n---\n===\n", {"1 ---"}},
        {"[a]: /u\n\n---\nc\n===\n", {"1 c"}},
        {"<b>x</b>\n===\n", {"1 <b>x</b>"}},
        {"`a`\n===\n", {"1 `a`"}},
        // The last line without a line end.
        {"# A", {"1 A"}},
        {"A\n===", {"1 A"}},
        {"A\r\n---", {"2 A"}},
        {"A\rB\r---", {"2 A\rB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // In a buffer of exactly its bytes, so that AddressSanitizer sees a read past the end.
        const std::size_t size = std::strlen(c.text);
        const auto bytes = std::make_unique<char[]>(size);
        std::memcpy(bytes.get(), c.text, size);
        std::vector<std::string> found;
        Headings headings(std::string_view(bytes.get(), size));
        while (std::optional<Heading> heading = headings.next()) {
            found.push_back(std::to_string(heading->level) + " " + std::string(heading->title));
        }
        EXPECT_EQ(found, c.headings);
    }
}

}  // namespace
}  // namespace brox
