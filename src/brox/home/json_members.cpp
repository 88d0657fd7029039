/*
 * Streams JSON text through a SAX handler that keeps only the wanted top-level members. key()
 * points current_ at the member whose value comes next, and the scalar or open() that follows
 * stores into it. depth_ tells top-level values from nested ones and bounds the nesting. A
 * callback that returns false stops the parser, with the reason left in why_ for read_json_members
 * to pass on.
 */
#include "brox/home/json_members.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace brox {
namespace {

using json = nlohmann::json;

class MemberPicker : public nlohmann::json_sax<json> {
  public:
    explicit MemberPicker(std::span<JsonMember> members) : members_(members) {}

    bool null() override { return scalar(nullptr); }
    bool boolean(bool value) override { return scalar(value); }
    bool number_integer(number_integer_t value) override {
        return scalar(static_cast<std::int64_t>(value));
    }
    bool number_unsigned(number_unsigned_t value) override {
        // 9223372036854775807 still fits int64; one more would turn negative in the cast, so it is
        // stored as monostate.
        if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
            return scalar(std::monostate{});
        }
        return scalar(static_cast<std::int64_t>(value));
    }
    bool number_float(number_float_t, const string_t&) override { return scalar(std::monostate{}); }
    bool string(string_t& value) override { return scalar(std::move(value)); }
    bool binary(binary_t&) override { return false; }  // never produced by the JSON reader

    bool start_object(std::size_t) override {
        if (depth_ == 0) seen_object_ = true;
        return open();
    }
    bool key(string_t& name) override {
        // Cleared first, so that the value of an unwanted or nested key is not stored in the
        // member matched before it.
        current_ = nullptr;
        if (depth_ != 1) return true;
        for (JsonMember& member : members_) {
            if (member.name == name) current_ = &member;
        }
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        if (depth_ == 0) return not_an_object();
        return open();
    }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& error) override {
        // The parser's text reads "[json.exception.parse_error.101] parse error at line 1,
        // column 5: syntax error while ..."; the part after the location is what went wrong.
        std::string_view what = error.what();
        std::size_t colon = what.find(": ");
        if (colon != std::string_view::npos) what.remove_prefix(colon + 2);
        why_ = "not JSON: at byte " + std::to_string(position) + ", " + std::string(what);
        return false;
    }

    bool seen_object() const { return seen_object_; }
    const std::string& why() const { return why_; }

  private:
    bool scalar(JsonValue value) {
        if (depth_ == 0) return not_an_object();
        // Assigning over an earlier value is what makes the last of two equal names win.
        if (depth_ == 1 && current_ != nullptr) current_->value = std::move(value);
        return true;
    }
    bool not_an_object() {
        why_ = "JSON, but not an object";
        return false;
    }
    bool open() {
        // For {"pid":[1]} the array marks pid as present with monostate; the 1 then arrives at
        // depth 2 and is ignored.
        if (depth_ == 1 && current_ != nullptr) current_->value = std::monostate{};
        current_ = nullptr;
        // The outer object counts as level 1, so 63 more levels may open inside it and the next is
        // refused.
        if (++depth_ <= kMaxJsonDepth) return true;
        why_ = "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return false;
    }
    bool close() {
        --depth_;
        current_ = nullptr;
        return true;
    }

    std::span<JsonMember> members_;
    JsonMember* current_ = nullptr;
    std::size_t depth_ = 0;
    bool seen_object_ = false;
    std::string why_;
};

}  // namespace

bool read_json_members(std::string_view text, std::span<JsonMember> members, std::string* why) {
    // Values left from an earlier call would otherwise pass for members of this text.
    for (JsonMember& member : members) member.value.reset();
    MemberPicker picker(members);
    // Strict: the object must be followed by nothing but white space.
    bool ok = json::sax_parse(text.begin(), text.end(), &picker, json::input_format_t::json, true);
    if (ok && picker.seen_object()) return true;
    // The caller's string is written only on failure; after a success it keeps what it held.
    if (why != nullptr) *why = picker.why().empty() ? "not JSON" : picker.why();
    return false;
}

}  // namespace brox
