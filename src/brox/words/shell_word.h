#pragma once

// Command lines that brox prints for someone to run: each word quoted so that a POSIX shell
// reads it back as exactly that word, whatever bytes a path holds.

#include <string>
#include <string_view>
#include <vector>

namespace brox {

// `word` as one shell word: as it is when every byte is one a shell takes literally, else in
// single quotes, each single quote written '\''. A line end stays inside the quotes.
std::string shell_word(std::string_view word);

// The words quoted and joined by one space.
std::string shell_command(const std::vector<std::string>& words);

}  // namespace brox
