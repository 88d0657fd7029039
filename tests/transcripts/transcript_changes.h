#pragma once
// What regenerating the transcripts changed, summed up for a reviewer: each distinct change (the
// lines one stretch of a file lost and the lines it gained) once, with the files it touches, so
// that one line changed in a hundred files reads as one change instead of a hundred diffs.

#include <filesystem>
#include <string>

namespace brox_test {

// The transcripts (*.txt) of `after` against those of `before`: how many changed, the files
// added and removed, then each distinct change with the number of files it touches, the most
// touched first.
std::string transcript_changes(const std::filesystem::path& before,
                               const std::filesystem::path& after);

}  // namespace brox_test
