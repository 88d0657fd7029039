#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>

#include "brox/sys/sys.h"
#include "fixtures.h"
#include "sandbox.h"

namespace brox {
namespace {

// A file of exactly the limit is read whole; one byte more is too large.
TEST(file_read, a_file_of_its_limit_is_read_and_one_byte_more_is_too_large) {
    brox_test::Sandbox sandbox;
    const std::string path = sandbox / "CHANGELOG.md";
    const std::string text(40000, 'x');
    brox_test::write_file(path, text);

    FileText whole = read_file(path, text.size());
    EXPECT_EQ(whole.status, ReadStatus::ok);
    EXPECT_EQ(whole.text, text);

    FileText over = read_file(path, text.size() - 1);
    EXPECT_EQ(over.status, ReadStatus::too_large);
    EXPECT_TRUE(over.text.empty());
}

// A stream has no size to reserve room for: it is read a chunk at a time, to the same limits.
TEST(file_read, a_stream_longer_than_a_chunk_is_read_to_its_limit) {
    brox_test::Sandbox sandbox;
    const std::string path = sandbox / "input";
    std::string text;
    for (int i = 0; text.size() < 100000; ++i) text += std::to_string(i) + "\n";
    brox_test::write_file(path, text);
    for (std::size_t limit : {text.size(), text.size() - 1, text.size() + 1}) {
        Fd fd = open_file(path, O_RDONLY);
        FileText read = read_stream(fd.get(), limit, "the input");
        if (limit >= text.size()) {
            EXPECT_EQ(read.status, ReadStatus::ok) << "limit " << limit;
            EXPECT_EQ(read.text, text) << "limit " << limit;
        } else {
            EXPECT_EQ(read.status, ReadStatus::too_large) << "limit " << limit;
        }
    }
}

}  // namespace
}  // namespace brox
