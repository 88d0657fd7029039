/*
 * Checks how the small JSON file holding a version is read, classified, quoted in messages,
 * replaced and compared. Each test works in a sandbox directory of its own, puts something at the
 * sentinel's path and looks at what read_sentinel makes of it. The result carries a state, the
 * version if there is one, and the status of the file read, so bad contents and an unreadable path
 * can be told apart. Writing takes a FileLock as an argument, so the tests create one before they
 * call write_sentinel.
 */
#include "brox/home/sentinel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "brox/home/file_lock.h"
#include "brox/words/problem_text.h"
#include "fixtures.h"
#include "sandbox.h"

namespace brox {
namespace {

TEST(sentinel, classifies_contents) {
    struct Case {
        const char* text;     // nullptr: no file
        const char* version;  // nullptr: treated like a first install
    };
    // A version counts only as a string under the top-level key "version", in a file that is one
    // JSON object and nothing more. The string must itself parse as a version, so v1.10.9 yields
    // none, just as the number 1.109 does.
    const Case cases[] = {
        {nullptr, nullptr},
        {R"({"version":"1.10.9"})", "1.10.9"},
        {"{\"version\" : \"1.10.10\", \"note\": [1, 2]}\n", "1.10.10"},
        {R"({"version":"1.10.10-rc.1+b7"})", "1.10.10-rc.1+b7"},
        {"{\"version\":\"$(echo pwned)\"}", nullptr},
        {"not-json-at-all-just-garbage", nullptr},
        {"", nullptr},
        {R"({"version":"v1.10.9"})", nullptr},
        {R"({"version":1.109})", nullptr},
        {R"({"other":"1.10.9"})", nullptr},
        {R"(["1.10.9"])", nullptr},
        {R"({"version":"1.10.9"} trailing)", nullptr},
        {R"({"nested":{"version":"1.10.9"}})", nullptr},
    };
    for (const Case& c : cases) {
        // A fresh directory for each case keeps an earlier case's file from standing in for the
        // one with no file.
        brox_test::Sandbox dir;
        std::string path = sentinel_path(dir.root());
        if (c.text != nullptr) brox_test::write_file(path, c.text);
        Sentinel sentinel = read_sentinel(path);
        const char* shown = c.text != nullptr ? c.text : "(no file)";
        if (c.version == nullptr) {
            EXPECT_FALSE(sentinel.version) << shown;
        } else {
            // Stops the test here when there is no version, because the next line dereferences it.
            ASSERT_TRUE(sentinel.version) << shown;
            EXPECT_EQ(sentinel.version->text(), c.version) << shown;
        }
    }
}

// Only a missing file or a readable one that holds no sentinel is a first install; what cannot
// be read is someone else's business and must not be replaced.
TEST(sentinel, states_of_missing_oversized_and_unreadable_files) {
    brox_test::Sandbox dir;
    std::string path = sentinel_path(dir.root());
    EXPECT_EQ(read_sentinel(path).state(), SentinelState::missing);

    brox_test::write_file(path, R"({"version":"1.10.9"})");
    EXPECT_EQ(read_sentinel(path).state(), SentinelState::valid);
    brox_test::write_file(path, "not json");
    EXPECT_EQ(read_sentinel(path).state(), SentinelState::malformed);

    // The text is well-formed JSON with a good version; the padding alone takes it past
    // kMaxSentinelBytes. Size must therefore be enough to make it malformed.
    std::string padded =
        R"({"version":"1.10.9","pad":")" + std::string(kMaxSentinelBytes, ' ') + "\"}";
    brox_test::write_file(path, padded);
    EXPECT_EQ(read_sentinel(path).state(), SentinelState::malformed);
    std::filesystem::remove(path);

    // The path exists but is no regular file, which has to be reported as unreadable rather than
    // as missing or malformed.
    std::filesystem::create_directory(path);
    Sentinel directory = read_sentinel(path);
    EXPECT_EQ(directory.state(), SentinelState::unreadable);
    EXPECT_EQ(directory.file.status, ReadStatus::not_regular);
    std::filesystem::remove(path);

    // A FIFO has no writer: reading must not wait for one.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain open would
    // hang the test here instead of failing it.
    Sentinel fifo = read_sentinel(path);
    EXPECT_FALSE(fifo.version);
    EXPECT_EQ(fifo.state(), SentinelState::unreadable);
}

// A malformed sentinel is quoted by its first 40 bytes: whole when it holds no more, and cut,
// with an ellipsis, when it does.
TEST(sentinel, a_malformed_sentinel_is_quoted_by_its_first_forty_bytes) {
    const std::string forty(40, 'x');
    struct Case {
        std::string text;
        std::string held;
    };
    // The lengths 39, 40 and 41 sit around the limit: 40 bytes are still quoted whole, and the
    // 41st, the "y", is replaced by the ellipsis after the closing quote.
    const Case cases[] = {
        {forty.substr(1), '"' + forty.substr(1) + '"'},
        {forty, '"' + forty + '"'},
        {forty + "y", '"' + forty + "\"..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        brox_test::Sandbox dir;
        const std::string path = sentinel_path(dir.root());
        brox_test::write_file(path, c.text);
        EXPECT_EQ(sentinel_defect_text(read_sentinel(path)),
                  "it is not a JSON object; it held " + c.held);
    }
}

TEST(sentinel, write_replaces_the_file_with_exact_compact_text) {
    brox_test::Sandbox dir;
    std::string path = sentinel_path(dir.root());
    // The old text is longer than the new one, so overwriting in place without truncating would
    // leave a tail that the exact comparison finds.
    brox_test::write_file(
        path, "{\"version\":\"$(echo pwned)\", \"padding\": \"a much longer old text\"}");
    // Held in an optional so that the lock can be released midway, before its file is removed and
    // the directory is listed.
    std::optional<FileLock> lock(std::in_place, sentinel_lock_path(dir.root()));
    write_sentinel(path, *Version::parse("1.10.10"), *lock);
    EXPECT_EQ(brox_test::read_file(path), R"({"version":"1.10.10"})");

    // An older version may replace a newer one: the write itself does not enforce an ascending
    // order.
    write_sentinel(path, *Version::parse("1.10.9"), *lock);
    EXPECT_EQ(brox_test::read_file(path), R"({"version":"1.10.9"})");
    EXPECT_EQ(read_sentinel(path).version->text(), "1.10.9");
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The lock file lies in the same directory, so it has to go before the entries are counted.
    lock.reset();
    std::filesystem::remove(sentinel_lock_path(dir.root()));

    // Nothing but the sentinel is left behind in the directory.
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.root())) {
        EXPECT_EQ(entry.path().filename(), "last-seen-version.json");
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

TEST(sentinel, write_into_a_missing_directory_fails_and_leaves_nothing) {
    brox_test::Sandbox dir;
    std::string path = dir / "missing/last-seen-version.json";
    {
        // The lock is placed in the directory that exists, so that the failure comes from the
        // write and not from taking the lock. The block releases it before its file is removed.
        FileLock lock(dir / "lock");
        EXPECT_THROW(write_sentinel(path, *Version::parse("1.10.10"), lock), std::system_error);
    }
    std::filesystem::remove(dir / "lock");
    EXPECT_TRUE(std::filesystem::is_empty(dir.root()));
}

TEST(sentinel, same_sentinel_compares_state_and_bytes) {
    brox_test::Sandbox dir;
    std::string path = sentinel_path(dir.root());
    Sentinel absent = read_sentinel(path);
    EXPECT_TRUE(same_sentinel(absent, read_sentinel(path)));
    brox_test::write_file(path, R"({"version":"1.10.9"})");
    Sentinel first = read_sentinel(path);
    EXPECT_FALSE(same_sentinel(absent, first));
    EXPECT_TRUE(same_sentinel(first, read_sentinel(path)));
    // One added space leaves the version the same but changes the bytes, and that is enough for
    // the two readings to differ.
    brox_test::write_file(path, R"({"version": "1.10.9"})");
    EXPECT_FALSE(same_sentinel(first, read_sentinel(path)));
}

}  // namespace
}  // namespace brox
