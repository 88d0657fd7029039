/*
 * Reads a bounded amount of hook input and reduces it to a session and a flag. Input that cannot
 * be used is reported in `defect`, with the other fields left at their defaults.
 */
#include "brox/home/hook_input.h"

#include <fmt/format.h>

#include <array>

#include "brox/home/json_members.h"
#include "brox/sys/sys.h"

namespace brox {

HookInput parse_hook_input(std::string_view text) {
    HookInput input;
    if (text.size() > kMaxHookInputBytes) {
        input.defect = "larger than the " + byte_size(kMaxHookInputBytes) + " brox reads";
        return input;
    }
    std::array<JsonMember, 2> members{{{"session_id", {}}, {"stop_hook_active", {}}}};
    // A failed parse leaves the member values unspecified, so they must not be looked at after it.
    if (!read_json_members(text, members, &input.defect)) return input;
    if (auto* session = member_as<std::string>(members[0])) input.session_id = std::move(*session);
    JsonMember& active = members[1];
    // Absent and null both leave the flag false and its value text empty.
    if (!active.value || std::holds_alternative<std::nullptr_t>(*active.value)) return input;
    if (auto* flag = member_as<bool>(active)) {
        input.stop_hook_active = *flag;
    } else if (auto* word = member_as<std::string>(active)) {
        input.stop_hook_active = *word != "false";
        // The debug format quotes and escapes the word, so even an empty string gives a text that
        // is not empty, as an empty one stands for a proper boolean.
        input.stop_hook_active_value = fmt::format("{:?}", *word);
    } else if (auto* number = member_as<std::int64_t>(active)) {
        input.stop_hook_active = true;
        input.stop_hook_active_value = std::to_string(*number);
    } else {
        input.stop_hook_active = true;
        input.stop_hook_active_value = "a number, array or object";
    }
    return input;
}

HookInput read_hook_input(int fd, std::string_view source) {
    std::string text;
    // Past the limit the text holds one byte more, which parse_hook_input refuses.
    read_up_to(fd, kMaxHookInputBytes, text, source);
    return parse_hook_input(text);
}

}  // namespace brox
