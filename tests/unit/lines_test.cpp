#include "brox/changelog/lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "brox/changelog/headings.h"
#include "brox/changelog/release_list.h"
#include "brox/sys/ascii.h"

namespace brox {
namespace {

// The scans read eight or sixteen bytes at a time; each must find what a walk over the bytes,
// one by one, finds, wherever it starts and however long the text is.

std::size_t walk_to(std::string_view text, std::size_t from, bool (*is)(char)) {
    while (from < text.size() && !is(text[from])) ++from;
    return from;
}

std::size_t walk_line_ends(std::string_view text, std::size_t from, std::size_t to) {
    std::size_t count = 0;
    for (std::size_t at = from; at < to; ++at) {
        const bool crlf = text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n';
        if (is_line_end(text[at]) && !crlf) ++count;
    }
    return count;
}

// Texts of every length up to 40 over bytes at the edges of what the scans tell apart: line
// ends, the bytes around the letters' ranges ('@', '[', '`', '{'), letters, and bytes with the
// high bit set, a letter's among them.
std::vector<std::string> texts() {
    const std::string bytes = "\n\r @[`{aAzZ\xff\xc1\xe1 x-";
    std::mt19937 random(20261217);
    std::vector<std::string> out;
    for (std::size_t size = 0; size <= 40; ++size) {
        for (int i = 0; i < 200; ++i) {
            std::string text(size, ' ');
            for (char& c : text) c = bytes[random() % bytes.size()];
            out.push_back(text);
        }
    }
    return out;
}

TEST(lines, find_line_end_and_find_letter_find_what_a_byte_walk_finds) {
    for (const std::string& text : texts()) {
        for (std::size_t from = 0; from <= text.size(); ++from) {
            ASSERT_EQ(find_line_end(text, from), walk_to(text, from, is_line_end))
                << "line end from " << from << " in \"" << text << "\"";
            ASSERT_EQ(find_letter(text, from), walk_to(text, from, is_letter))
                << "letter from " << from << " in \"" << text << "\"";
        }
    }
}

// A line end before `from` in the text's last eight bytes is not found, nor taken for one
// after it.
TEST(lines, a_line_end_before_the_start_is_passed_over) {
    EXPECT_EQ(find_line_end("abcdefg\nhij", 8), 11U);
    EXPECT_EQ(find_line_end("abcdefg\n\nij", 9), 11U);
    EXPECT_EQ(find_letter("abcdefg.123", 7), 11U);
}

TEST(lines, count_line_ends_counts_what_a_byte_walk_counts) {
    for (const std::string& text : texts()) {
        for (std::size_t from = 0; from <= text.size(); from += 3) {
            for (std::size_t to = from; to <= text.size(); ++to) {
                ASSERT_EQ(count_line_ends(text, from, to), walk_line_ends(text, from, to))
                    << "[" << from << ", " << to << ") of \"" << text << "\"";
            }
        }
    }
    // Nothing but line ends, more than a byte can count, of each kind.
    for (std::string_view end : {"\n", "\r\n", "\r"}) {
        std::string text;
        for (int i = 0; i < 5000; ++i) text += end;
        EXPECT_EQ(count_line_ends(text, 0, text.size()), 5000U) << "line ends of " << end.size();
    }
}

// The line that holds a byte counts every line end before it, one in the text's first byte too.
TEST(lines, line_at_offset_numbers_lines_from_the_first_byte) {
    EXPECT_EQ(line_at_offset("## 1.0.0\n", 0), 1U);
    EXPECT_EQ(line_at_offset("\n\n## 1.0.0\n", 2), 3U);
    EXPECT_EQ(line_at_offset("\r\n\r\n## 1.0.0\r\n", 4), 3U);
    EXPECT_EQ(line_at_offset("\r\r## 1.0.0\r", 2), 3U);
    EXPECT_EQ(line_at_offset("a\nb", 99), 2U);
}

}  // namespace
}  // namespace brox
