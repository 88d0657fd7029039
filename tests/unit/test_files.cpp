/*
 * Reads a whole file in binary mode, so bytes arrive untranslated; one that cannot be opened gives
 * nullopt.
 */
#include "test_files.h"

#include <fstream>
#include <iterator>

namespace brox::test {

std::optional<std::string> read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace brox::test
