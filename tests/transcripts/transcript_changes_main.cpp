// transcript_changes BEFORE AFTER: what changed from the transcripts in BEFORE to those in
// AFTER, each distinct change once with the files it touches. regenerate-transcripts runs it
// on a copy made before it writes the files.

#include <cstdio>
#include <exception>
#include <string>

#include "transcript_changes.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: transcript_changes BEFORE AFTER\n");
        return 2;
    }
    try {
        std::fputs(brox_test::transcript_changes(argv[1], argv[2]).c_str(), stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "transcript_changes: %s\n", e.what());
        return 1;
    }
    return 0;
}
