// What a single line is, by CommonMark's block rules: each row a line and what the reader's
// checks say of it.

#include "brox/changelog/blocks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace brox {
namespace {

// The column is that of the marker with tabs run out to stops of four, so "\t- a" gives 4 and not
// 1.
TEST(blocks, list_items) {
    struct Case {
        const char* line;
        char marker;  // 0: no list item
        std::size_t column;
        const char* text;
    };
    const Case cases[] = {
        {"- a", '-', 0, "a"},
        {"+ a", '+', 0, "a"},
        {"* a", '*', 0, "a"},
        {"  -   a", '-', 2, "a"},
        {"\t- a", '-', 4, "a"},
        {"-", '-', 0, ""},
        {"1. a", '.', 0, "a"},
        {"123456789) a", ')', 0, "a"},
        {"1234567890. a", 0, 0, ""},  // ten digits are a number, not a marker
        {"-a", 0, 0, ""},
        {"1.a", 0, 0, ""},
        {"* * *", 0, 0, ""},  // a thematic break
        {"a) b", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<ListItem> item = list_item(c.line);
        // Rows with marker 0 end here; their column and text are fillers that nothing compares.
        if (c.marker == 0) {
            EXPECT_FALSE(item);
            continue;
        }
        // An ASSERT, since the lines below dereference the optional.
        ASSERT_TRUE(item);
        EXPECT_EQ(item->marker, c.marker);
        EXPECT_EQ(item->column, c.column);
        EXPECT_EQ(item->text, c.text);
    }
    // first_number goes by the value and not the first digit: "001)" has it, "10." does not. In
    // CommonMark only a numbered list that starts with 1 may interrupt a paragraph.
    EXPECT_TRUE(list_item("1. a")->first_number);
    EXPECT_TRUE(list_item("001) a")->first_number);
    EXPECT_FALSE(list_item("2. a")->first_number);
    EXPECT_FALSE(list_item("10. a")->first_number);
    EXPECT_TRUE(list_item("- a")->bullet());
    EXPECT_FALSE(list_item("1) a")->bullet());
}

// The rows vary one part at a time: the indent, the label, the colon right behind it, the
// destination and the title. Brackets in a label must be escaped, and parentheses in a destination
// must balance.
TEST(blocks, link_reference_definitions) {
    struct Case {
        const char* line;
        bool definition;
    };
    const Case cases[] = {
        {"[1.2.0]: https://e.example/compare/v1.1.0...v1.2.0", true},
        {"   [a]: /u", true},
        {"    [a]: /u", false},  // indented code
        {"[a]: <>", true},
        {"[a]: /u \"title\"", true},
        {"[a]: /u 'title'", true},
        {"[a]: /u (title)", true},
        {"[a]: /u title", false},
        {"[a]:", false},  // the destination on the next line is not read
        {"[]: /u", false},
        {"[ ]: /u", false},
        {"[a]b]: /u", false},
        {"[a[b]: /u", false},
        {"[a\\]b]: /u", true},
        {"[a]: /u(v)", true},
        {"[a]: /u(v", false},
        {"[a] : /u", false},
        {"[a]", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_link_definition(c.line), c.definition) << c.line;
}

TEST(blocks, headings_underlines_and_breaks) {
    EXPECT_EQ(parse_atx_heading("## 1.2.0")->level, 2);
    // The closing ## stays part of the title.
    EXPECT_EQ(parse_atx_heading("   ###### 1.2.0 ##")->title, "1.2.0 ##");
    EXPECT_EQ(parse_atx_heading("#")->title, "");
    EXPECT_FALSE(parse_atx_heading("####### 1.2.0"));
    EXPECT_FALSE(parse_atx_heading("#1.2.0"));
    EXPECT_FALSE(parse_atx_heading("    # 1.2.0"));

    EXPECT_TRUE(is_setext_underline("==="));
    EXPECT_TRUE(is_setext_underline("   -  "));
    // Spaces inside the run rule out an underline, though the same spacing makes a thematic break
    // below, as in " - - -".
    EXPECT_FALSE(is_setext_underline("- -"));
    EXPECT_FALSE(is_setext_underline("=-"));
    EXPECT_FALSE(is_setext_underline("    ---"));

    EXPECT_TRUE(is_thematic_break("***"));
    EXPECT_TRUE(is_thematic_break(" - - -"));
    EXPECT_TRUE(is_thematic_break("___ "));
    EXPECT_FALSE(is_thematic_break("--"));
    EXPECT_FALSE(is_thematic_break("-*-"));
    EXPECT_FALSE(is_thematic_break("    ---"));
}

TEST(blocks, verbatim_blocks) {
    struct Case {
        // Slots a row leaves out are null, which ends the loop over its lines.
        const char* lines[6];
        const char* verbatim;  // "1" for each line held by a fence or a comment
    };
    const Case cases[] = {
        {{"a", "```", "## 1.0.0", "```", "b"}, "01110"},
        {{"~~~", "```", "~~~", "c"}, "1110"},
        {{"````", "```", "````"}, "111"},
        {{"<!-- a", "## 1.0.0", "-->", "## 1.0.0"}, "1110"},
        {{"<!-- a -->", "b"}, "10"},
        {{"```", "a"}, "11"},  // left open: to the end
        {{"    ```", "a"}, "00"},
    };
    for (const Case& c : cases) {
        // A new object for each row, as it carries an open fence or comment from one line to the
        // next; advance must see the lines once each and in order. In the second row ``` does not
        // close ~~~, so "c" is the first line not held: "1110".
        VerbatimBlocks blocks;
        std::string held;
        for (const char* line : c.lines) {
            if (line == nullptr) break;
            held += blocks.advance(line) ? '1' : '0';
        }
        EXPECT_EQ(held, c.verbatim) << c.lines[0];
    }
}

}  // namespace
}  // namespace brox
