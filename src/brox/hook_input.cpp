/*
 * Turns the bytes of a Stop hook's input into a HookInput, refusing oversized text before any JSON
 * is parsed and keeping a field's default where its member gives no usable value.
 */
#include "brox/hook_input.h"

#include <array>

#include "brox/json_members.h"
#include "brox/sys.h"

namespace brox {

HookInput parse_hook_input(std::string_view text) {
    HookInput input;
    if (text.size() > kMaxHookInputBytes) {
        input.defect = "larger than 1 MiB";
        return input;
    }
    std::array<JsonMember, 2> members{{{"session_id", {}}, {"stop_hook_active", {}}}};
    // Returning here leaves session_id empty and stop_hook_active false; the reason goes into
    // defect.
    if (!read_json_members(text, members, &input.defect)) return input;
    if (auto* session = member_as<std::string>(members[0])) input.session_id = std::move(*session);
    if (auto* active = member_as<bool>(members[1])) input.stop_hook_active = *active;
    return input;
}

HookInput read_hook_input(int fd) {
    std::string text;
    // Past the limit the text holds one byte more, which parse_hook_input refuses.
    read_up_to(fd, kMaxHookInputBytes, text, "standard input");
    return parse_hook_input(text);
}

}  // namespace brox
