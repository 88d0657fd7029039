// The hook input arrives from the host on stdin: any bytes at all.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "brox/home/hook_input.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    brox::HookInput input = brox::parse_hook_input(text);
    // A session id is a JSON string taken from the input, so it cannot be longer than it.
    FUZZ_CHECK(input.session_id.size() <= size);
    return 0;
}
