// Every transcript against the committed file of its setup, byte for byte. With
// BROX_REGENERATE_TRANSCRIPTS=1 the files are written instead (the target
// regenerate-transcripts), and a file no setup names any more is removed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "child_run.h"
#include "fixtures.h"
#include "sandbox.h"
#include "setups.h"

namespace brox_test {
namespace {
namespace fs = std::filesystem;

const fs::path kTranscripts = TRANSCRIPT_DIR;

// Only the exact value 1 turns writing on; unset, empty or any other text compares. The null check
// must come first, since strcmp needs a string.
bool regenerating() {
    const char* value = std::getenv("BROX_REGENERATE_TRANSCRIPTS");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// Binary mode keeps line ends as they are, which a comparison byte for byte needs. A file that
// cannot be opened reads as empty text.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path transcript_file(const Setup& setup) {
    return kTranscripts / (setup.name + ".txt");
}

// diff -u of the committed transcript and this build's.
std::string unified_diff(const Setup& setup, const std::string& committed,
                         const std::string& made) {
    // Has to live until diff has run, as it holds both inputs; the labels keep its path out of the
    // output.
    const Sandbox sandbox;
    write_file(sandbox.root() / "committed", committed);
    write_file(sandbox.root() / "made", made);
    const std::string name = "tests/transcripts/" + setup.name + ".txt";
    const Invocation diff{
        "/usr/bin/diff",
        {"-u", "--label", name + " (committed)", "--label", name + " (this build)",
         (sandbox.root() / "committed").string(), (sandbox.root() / "made").string()},
        {}};
    return run_and_capture(diff, std::nullopt).stdout_bytes;
}

class Transcript : public ::testing::TestWithParam<const Setup*> {};

}  // namespace

// A setup as GoogleTest prints the parameter of a test: its name.
void PrintTo(const Setup* setup, std::ostream* out) {
    *out << setup->name;
}

namespace {

TEST_P(Transcript, IsTheCommittedOne) {
    // Qualified because GoogleTest's Test class has a member named Setup, which hides the struct
    // inside a test body.
    const brox_test::Setup& setup = *GetParam();
    std::string made;
    try {
        made = run_setup(setup);
    } catch (const CannotSetUp& e) {
        // Leaves before any file is touched, so regenerating on a machine that cannot make the
        // setup keeps the committed transcript.
        GTEST_SKIP() << e.what();
    }
    const fs::path file = transcript_file(setup);
    const bool exists = fs::exists(file);
    // A missing file and an empty one both give empty text here, so exists is kept apart for the
    // checks below.
    const std::string committed = exists ? read_text(file) : std::string();
    if (regenerating()) {
        // Writes only when the text differs, so an unchanged transcript is left alone.
        if (!exists || committed != made) write_file(file, made);
        return;
    }
    ASSERT_TRUE(exists) << file << " is missing; write it with\n"
                        << "  cmake --build build/default --target regenerate-transcripts";
    // Reports a diff instead of using EXPECT_EQ, which would print both texts.
    if (committed != made) {
        ADD_FAILURE() << "what brox says differs from " << file << ":\n"
                      << unified_diff(setup, committed, made)
                      << "A change of wording is committed with its transcripts, written by\n"
                         "  cmake --build build/default --target regenerate-transcripts";
    }
}

// Keeps pointers to the rows, so all_setups() must hand out setups that outlive the tests.
std::vector<const Setup*> setup_rows() {
    std::vector<const Setup*> rows;
    for (const brox_test::Setup& setup : all_setups()) rows.push_back(&setup);
    return rows;
}

// Setup names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Setups, Transcript, ::testing::ValuesIn(setup_rows()),
                         [](const auto& info) { return info.param->name; });

// Two setups of one name would share a transcript file, so a failed insert is an error. The names
// must be complete before the directory is read, or a file still in use would count as stray and
// be removed when regenerating.
TEST(Transcripts, EachFileHasItsSetupAndEachSetupItsName) {
    std::set<std::string> names;
    for (const brox_test::Setup& setup : all_setups()) {
        EXPECT_TRUE(names.insert(setup.name + ".txt").second) << "two setups named " << setup.name;
    }
    for (const auto& entry : fs::directory_iterator(kTranscripts)) {
        const fs::path& path = entry.path();
        const std::string file = path.filename().string();
        if (path.extension() != ".txt" || file == "CMakeLists.txt" || names.count(file) != 0) {
            continue;
        }
        if (regenerating()) {
            fs::remove(path);
        } else {
            // Does not end the test, so one run reports every stray file.
            ADD_FAILURE() << path << " is the transcript of no setup; regenerate-transcripts "
                          << "removes it";
        }
    }
}

}  // namespace
}  // namespace brox_test
