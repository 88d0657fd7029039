#pragma once

// The JSON object the host writes to a Stop hook's standard input.

#include <cstddef>
#include <string>
#include <string_view>

namespace brox {

inline constexpr std::size_t kMaxHookInputBytes = std::size_t{1024} * 1024;

struct HookInput {
    std::string session_id;         // empty: no session
    bool stop_hook_active = false;  // true only for the JSON literal true
    // Why the input counts as a Stop with no session ("not JSON: at byte 1, ..."); empty when
    // it is one JSON object.
    std::string defect;
};

// Anything that is not a JSON object, or is larger than kMaxHookInputBytes, yields an input
// with no session and no flags, and says why in `defect`.
HookInput parse_hook_input(std::string_view text);

// Reads at most kMaxHookInputBytes + 1 bytes from `fd` and parses them.
HookInput read_hook_input(int fd);

}  // namespace brox
