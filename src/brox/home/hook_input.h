#pragma once

// The JSON object the host writes to a Stop hook's standard input.

#include <cstddef>
#include <string>
#include <string_view>

namespace brox {

inline constexpr std::size_t kMaxHookInputBytes = std::size_t{1024} * 1024;

struct HookInput {
    std::string session_id;         // empty: no session
    bool stop_hook_active = false;  // see stop_hook_active_value
    // A stop_hook_active that is no JSON boolean, as written ("\"true\"", "1"); empty when it is
    // a boolean, null or absent. The strings "true" and "false" count as what they say; any
    // other such value counts as true, the side on which a Stop announces nothing rather than
    // re-enter a hook the host is re-running.
    std::string stop_hook_active_value;
    // Why the input counts as a Stop with no session ("not JSON: at byte 1, ..."); empty when
    // it is one JSON object.
    std::string defect;
};

// Anything that is not a JSON object, or is larger than kMaxHookInputBytes, yields an input
// with no session and no flags, and says why in `defect`.
HookInput parse_hook_input(std::string_view text);

// Reads at most kMaxHookInputBytes + 1 bytes from `fd` and parses them; `source` names the
// input in what a failed read throws.
HookInput read_hook_input(int fd, std::string_view source = "standard input");

}  // namespace brox
