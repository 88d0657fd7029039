#include "brox/changelog/lines.h"

#include <algorithm>

#include "brox/sys/ascii.h"

namespace brox {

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
        for (int lane = 0; lane < 16; ++lane) count += static_cast<std::size_t>(lanes[lane]);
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
