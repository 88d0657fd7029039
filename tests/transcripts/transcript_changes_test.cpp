// The summary regenerate-transcripts prints: each distinct change once, with its files.

#include "transcript_changes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "sandbox.h"

namespace brox_test {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// Lays each list of names and texts in a sandbox of its own, and holds both until the summary has
// been made from them.
std::string changes(const Files& before, const Files& after) {
    const Sandbox old_dir;
    const Sandbox new_dir;
    for (const auto& [name, text] : before) write_file(old_dir.root() / name, text);
    for (const auto& [name, text] : after) write_file(new_dir.root() / name, text);
    return transcript_changes(old_dir.root(), new_dir.root());
}

// a.txt and b.txt share one change although the lines around it differ. In e.txt, two gives way to
// 2 and three, which stay one stretch because no common line parts them. The count is 3 of 5: a, b
// and e out of the old a to e, with CMakeLists.txt left out although its text differs.
TEST(transcript_changes, one_change_in_several_files_is_told_once) {
    EXPECT_EQ(changes({{"a.txt", "x\nold\ny\n"},
                       {"b.txt", "old\n"},
                       {"c.txt", "same\n"},
                       {"d.txt", "gone\n"},
                       {"e.txt", "one\ntwo\n"},
                       {"CMakeLists.txt", "not a transcript\n"}},
                      {{"a.txt", "x\nnew\ny\n"},
                       {"b.txt", "new\n"},
                       {"c.txt", "same\n"},
                       {"e.txt", "one\n2\nthree\n"},
                       {"f.txt", "fresh\n"},
                       {"CMakeLists.txt", "changed, and still not a transcript\n"}}),
              "transcripts: 3 of 5 changed, 1 new, 1 removed; 2 distinct changes\n"
              "new: f.txt\n"
              "removed: d.txt\n"
              "\n"
              "2 files: a.txt, b.txt\n"
              "- old\n"
              "+ new\n"
              "\n"
              "1 file: e.txt\n"
              "- two\n"
              "+ 2\n"
              "+ three\n");
}

TEST(transcript_changes, names_three_files_counts_the_rest_and_the_places) {
    Files before;
    Files after;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
        before.emplace_back(name, "head\nold\n");
        after.emplace_back(name, "head\nnew\n");
    }
    // The common line middle splits this into two equal stretches, so four files make five places.
    before.front().second = "head\nold\nmiddle\nold\n";
    after.front().second = "head\nnew\nmiddle\nnew\n";
    // Without the last line end the file also loses its empty last line, shown as a bare "-". That
    // makes a change of its own, so e.txt leaves the group of the other four.
    after.back().second = "head\nnew";
    EXPECT_EQ(changes(before, after),
              "transcripts: 5 of 5 changed, 0 new, 0 removed; 2 distinct changes\n"
              "\n"
              "4 files, 5 places: a.txt, b.txt, c.txt and 1 more\n"
              "- old\n"
              "+ new\n"
              "\n"
              "1 file: e.txt\n"
              "- old\n"
              "-\n"
              "+ new\n");
}

// Equal texts yield no stretches, so the one short line comes back instead of a row of zero
// counts.
TEST(transcript_changes, says_so_when_nothing_changed) {
    EXPECT_EQ(changes({{"a.txt", "same\n"}}, {{"a.txt", "same\n"}}), "transcripts: none changed\n");
}

}  // namespace
}  // namespace brox_test
