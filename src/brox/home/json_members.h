#pragma once

// Picks named members out of a top-level JSON object without building a document. Nesting is
// bounded, so hostile input (say 100000 '[') is refused early instead of being walked.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace brox {

inline constexpr std::size_t kMaxJsonDepth = 64;

// A member's value. std::monostate stands for any value that is none of the others: a float, an
// integer outside int64, an array or an object.
using JsonValue = std::variant<std::monostate, std::nullptr_t, bool, std::int64_t, std::string>;

struct JsonMember {
    std::string_view name;
    std::optional<JsonValue> value;  // empty when the object has no such member
};

// Parses `text` as exactly one JSON object and fills in the top-level members named in
// `members`; when a name occurs twice the last occurrence wins. Returns false, with the values
// unspecified, when the text is not one well-formed JSON object or nests deeper than
// kMaxJsonDepth; `why`, when given, then says which, with the parser's byte position.
bool read_json_members(std::string_view text, std::span<JsonMember> members,
                       std::string* why = nullptr);

// The member's value if it is present and of type T, else null.
template <typename T>
T* member_as(JsonMember& member) {
    return member.value ? std::get_if<T>(&*member.value) : nullptr;
}

}  // namespace brox
