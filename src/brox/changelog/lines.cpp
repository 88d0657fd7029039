#include "brox/changelog/lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "brox/sys/ascii.h"

namespace brox {
namespace {

// The sum of sixteen lanes of at most 127 each, eight at a time in a word's bytes.
std::size_t sum_of_lanes(Bytes16 lanes) {
    std::uint64_t halves[2];
    std::memcpy(halves, &lanes, sizeof halves);
    std::uint64_t sum = 0;
    for (std::uint64_t half : halves) {
        half = (half & 0x00FF00FF00FF00FFULL) + ((half >> 8) & 0x00FF00FF00FF00FFULL);
        half = (half & 0x0000FFFF0000FFFFULL) + ((half >> 16) & 0x0000FFFF0000FFFFULL);
        sum += (half & 0xFFFFFFFFULL) + (half >> 32);
    }
    return static_cast<std::size_t>(sum);
}

}  // namespace

bool LineCursor::next(Line& line) {
    if (at_ >= text_.size()) return false;
    line.begin = at_;
    line.end = find_line_end(text_, at_);
    line.next = start_of_next_line(text_, line.end);
    line.text = text_.substr(line.begin, line.end - line.begin);
    line.number = number_++;
    at_ = line.next;
    return true;
}

std::size_t count_line_ends(std::string_view text, std::size_t from, std::size_t to) {
    std::size_t count = 0;
    std::size_t at = from;
    // A block is read with the byte after it, for the CRs at its end. Each of its bytes adds at
    // most one to its lane; the lanes are summed every 127 blocks, before a lane can overflow.
    auto whole_block = [&] { return at + 16 <= to && at + 17 <= text.size(); };
    while (whole_block()) {
        Bytes16 lanes{};
        for (int block = 0; block < 127 && whole_block(); ++block, at += 16) {
            const Bytes16 bytes = load16(text.data() + at);
            const Bytes16 next = load16(text.data() + at + 1);
            lanes -= (bytes == '\n') | ((bytes == '\r') & ~(next == '\n'));
        }
        count += sum_of_lanes(lanes);
    }
    // The rest, fewer than sixteen bytes: as the sixteen that end at `to`, those before `at` left
    // out, when the text has them and the byte after.
    if (at < to && to >= 16 && to + 1 <= text.size()) {
        const std::size_t last = to - 16;
        constexpr Bytes16 kLanes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        const Bytes16 bytes = load16(text.data() + last);
        const Bytes16 next = load16(text.data() + last + 1);
        const Bytes16 ends = ((bytes == '\n') | ((bytes == '\r') & ~(next == '\n'))) &
                             (kLanes >= static_cast<signed char>(at - last));
        return count + sum_of_lanes(-ends);
    }
    for (; at < to; ++at) {
        const bool lone_cr = text[at] == '\r' && (at + 1 >= text.size() || text[at + 1] != '\n');
        if (text[at] == '\n' || lone_cr) ++count;
    }
    return count;
}

std::size_t line_at_offset(std::string_view text, std::size_t offset) {
    return 1 + count_line_ends(text, 0, std::min(offset, text.size()));
}

std::string_view without_byte_order_mark(std::string_view text) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    return text;
}

std::size_t lines_in(std::string_view text) {
    const bool open_last_line = !text.empty() && !is_line_end(text.back());
    return count_line_ends(text, 0, text.size()) + (open_last_line ? 1 : 0);
}

}  // namespace brox
