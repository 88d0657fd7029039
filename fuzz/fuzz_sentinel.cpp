// The sentinel is a file in the user's home that anything may have written.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "brox/home/sentinel.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<brox::Version> version = brox::parse_sentinel(text).version;
    if (!version) return 0;
    // What brox writes back for a version it read must read back as the same version.
    std::string written = brox::sentinel_text(*version);
    std::optional<brox::Version> again = brox::parse_sentinel(written).version;
    FUZZ_CHECK(again && again->text() == version->text());
    return 0;
}
