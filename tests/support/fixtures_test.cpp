/*
 * Pins down the exact bytes and paths that the fixture writers leave in a sandbox, and what the
 * readers return for missing, unreadable or malformed input. Written files are checked through
 * read_file, so the writer tests depend on it, and a test of its own covers its handling of
 * arbitrary bytes. Expected info.json text comes from perch_record, spelled out here by hand.
 * Apart from the failure test, which aims at a directory that does not exist, the tests each work
 * in a Sandbox of their own and share no files.
 */
#include "fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "sandbox.h"
#include "test_helpers.h"

namespace brox_test {
namespace {

// Gives the whole record as one string, so a changed key order, spacing or field fails the
// comparison. Both pids are this process's own. The four parameters have the same type, so a
// swapped pair would still compile: the order is id, mode, session, state.
std::string perch_record(std::string_view id, std::string_view mode, std::string_view session,
                         std::string_view state) {
    const std::string pid = std::to_string(::getpid());
    return std::string("{\"brox_id\":\"") + std::string(id) +
           "\",\"started\":\"2026-05-17 00:00:00 PDT\",\"pid\":" + pid + ",\"parent_pid\":" + pid +
           ",\"mode\":\"" + std::string(mode) + "\",\"session_id\":\"" + std::string(session) +
           "\",\"state\":\"" + std::string(state) + "\",\"project_history\":[]}";
}

TEST(fixtures, write_perch_creates_broxery_and_the_record) {
    const Sandbox sandbox;
    write_perch(sandbox.root(), "test-brox");
    const std::filesystem::path dir = sandbox.root() / "broxery" / "test-brox";
    EXPECT_EQ(perch_dir(sandbox.root(), "test-brox"), dir);
    // An optional is compared here: "" means present and empty, while a missing file would give
    // nothing and fail.
    EXPECT_EQ(read_file(dir / "ready"), "");
    EXPECT_EQ(read_file(dir / "info.json"),
              perch_record("test-brox", "listen", "test-session", "listener"));
}

TEST(fixtures, write_perch_again_replaces_both_files) {
    const Sandbox sandbox;
    const std::filesystem::path dir = perch_dir(sandbox.root(), "test-brox");
    std::filesystem::create_directories(dir);
    write_file(dir / "ready", "left over");
    // Far longer than the record that replaces it, so a write that did not truncate would leave a
    // tail of x's behind.
    write_file(dir / "info.json", std::string(4096, 'x'));
    write_perch(sandbox.root(), "test-brox");
    EXPECT_EQ(read_file(dir / "ready"), "");
    EXPECT_EQ(read_file(dir / "info.json"),
              perch_record("test-brox", "listen", "test-session", "listener"));
}

TEST(fixtures, write_perch_with_psyche_writes_both_perches) {
    const Sandbox sandbox;
    write_perch_with_psyche(sandbox.root(), "test-live");
    const std::filesystem::path live = perch_dir(sandbox.root(), "test-live");
    const std::filesystem::path psyche = perch_dir(sandbox.root(), "test-live-psyche");
    EXPECT_EQ(read_file(live / "info.json"),
              perch_record("test-live", "live", "test-session-live", "live"));
    EXPECT_EQ(read_file(psyche / "info.json"),
              perch_record("test-live-psyche", "psyche", "test-session-psyche", "psyche"));
    EXPECT_TRUE(std::filesystem::is_regular_file(live / "ready"));
    EXPECT_TRUE(std::filesystem::is_regular_file(psyche / "ready"));
}

TEST(fixtures, sentinels_are_written_byte_for_byte) {
    const Sandbox sandbox;
    EXPECT_EQ(sentinel_path(sandbox.root()), sandbox.root() / "last-seen-version.json");
    write_sentinel(sandbox.root(), "1.10.10");
    EXPECT_EQ(read_file(sentinel_path(sandbox.root())), "{\"version\":\"1.10.10\"}");
    // The 21 bytes are 12 up to and including the value's opening quote, 7 for 1.10.10 and 2 for
    // the closing quote and brace, so no newline follows.
    EXPECT_EQ(read_file(sentinel_path(sandbox.root())).value_or("").size(), 21u);

    // The explicit length 3 carries the view past its NUL byte. The empty text comes last, so it
    // also shows that earlier bytes are gone.
    for (const std::string_view text : {std::string_view("this is { not json"),
                                        std::string_view("a\0\xff", 3), std::string_view("")}) {
        write_sentinel_text(sandbox.root(), text);
        EXPECT_EQ(read_file(sentinel_path(sandbox.root())), text);
    }
}

TEST(fixtures, changelog_is_312_bytes_in_25_lines) {
    const Sandbox sandbox;
    write_changelog(sandbox.root());
    const std::string text = read_file(sandbox.root() / "CHANGELOG.md").value_or("");
    EXPECT_EQ(text, kSixEntryChangelog);
    EXPECT_EQ(text.size(), 312u);
    EXPECT_EQ(text.back(), '\n');
    // One title line and six entries of four lines each (blank, heading, blank, bullet) make 1 + 6
    // * 4 = 25.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
    EXPECT_EQ(text.find('\r'), std::string::npos);

    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Stops the test on a wrong count, because the fixed indexes below reach up to 24.
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0], "# Changelog");
    EXPECT_EQ(lines[2], "## [1.10.10] - 2026-05-16");
    EXPECT_EQ(lines[4], "- Multi-step test entry for 1.10.10.");
    EXPECT_EQ(lines[22], "## [1.10.5] - 2026-05-11");
    EXPECT_EQ(lines[24], "- Entry for 1.10.5.");
    for (std::size_t i = 1; i < 25; i += 2) EXPECT_EQ(lines[i], "") << "line " << i + 1;
}

TEST(fixtures, read_sentinel_yields_only_readable_utf8) {
    const Sandbox sandbox;
    EXPECT_EQ(read_sentinel(sandbox.root()), std::nullopt) << "missing";

    write_sentinel_text(sandbox.root(), "{\"version\":\"1.10.10\"} \xe2\x80\x94");
    EXPECT_EQ(read_sentinel(sandbox.root()), "{\"version\":\"1.10.10\"} \xe2\x80\x94");

    // The byte 0xff never occurs in UTF-8, and one such byte makes the whole text count as
    // unreadable.
    write_sentinel_text(sandbox.root(), "{\"version\":\"1.10.\xff\"}");
    EXPECT_EQ(read_sentinel(sandbox.root()), std::nullopt) << "not UTF-8";

    std::filesystem::remove(sentinel_path(sandbox.root()));
    // Something exists at the path but has no file bytes to read, which must give nothing rather
    // than an empty text.
    std::filesystem::create_directory(sentinel_path(sandbox.root()));
    EXPECT_EQ(read_sentinel(sandbox.root()), std::nullopt) << "a directory";
}

TEST(fixtures, read_file_yields_every_byte_or_nothing) {
    const Sandbox sandbox;
    // The literal holds a NUL at index 20; without the explicit length the string would end there.
    const std::string bytes("not \xff UTF-8, with a \0 inside", 28);
    write_file(sandbox.root() / "file", bytes);
    EXPECT_EQ(read_file(sandbox.root() / "file"), bytes);
    write_file(sandbox.root() / "empty", "");
    EXPECT_EQ(read_file(sandbox.root() / "empty"), "");
    EXPECT_EQ(read_file(sandbox.root() / "missing"), std::nullopt);
    EXPECT_EQ(read_file(sandbox.root()), std::nullopt) << "a directory";
}

TEST(fixtures, write_failures_throw_naming_the_path) {
    const std::filesystem::path missing_root = "/nonexistent/sandbox";
    try {
        write_sentinel(missing_root, "1.10.9");
        // Without this the test would pass when nothing is thrown.
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "open /nonexistent/sandbox/last-seen-version.json: No such file or directory");
    }
}

}  // namespace
}  // namespace brox_test
