/*
 * Feeds JSON texts to parse_hook_input, and files through an open descriptor to read_hook_input,
 * and checks the HookInput that comes back. Input that is taken yields its session and its stop
 * flag. Input that is refused, for its form, its nesting or its size, must yield an empty session
 * and a false flag, even where the text plainly holds both members. The tests share no state, and
 * the size test alone touches the disk, in a sandbox of its own.
 */
#include "brox/home/hook_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "brox/home/json_members.h"
#include "fixtures.h"
#include "sandbox.h"

namespace brox {
namespace {

TEST(hook_input, reads_session_and_flag) {
    struct Case {
        std::string text;
        std::string session;
        bool active;
        // Stays empty for a boolean, a null or an absent flag, so those rows leave it out.
        std::string odd = {};  // stop_hook_active as written, when it is no boolean
    };
    const Case cases[] = {
        {R"({"session_id":"test-session"})", "test-session", false},
        {R"({"session_id":"s","stop_hook_active":true})", "s", true},
        {R"( {"stop_hook_active":true,"session_id":"s"} )", "s", true},
        {R"({"session_id":"s","stop_hook_active":false})", "s", false},
        // A value that is no boolean is kept as written, for the line that says what it counts
        // as: the strings "true" and "false" what they say, null nothing, anything else true,
        // on which side a Stop announces nothing rather than re-enter a hook.
        {R"({"session_id":"s","stop_hook_active":"true"})", "s", true, R"("true")"},
        {R"({"session_id":"s","stop_hook_active":"false"})", "s", false, R"("false")"},
        {R"({"session_id":"s","stop_hook_active":"yes"})", "s", true, R"("yes")"},
        {R"({"session_id":"s","stop_hook_active":1})", "s", true, "1"},
        {R"({"session_id":"s","stop_hook_active":0})", "s", true, "0"},
        {R"({"session_id":"s","stop_hook_active":[]})", "s", true, "a number, array or object"},
        {R"({"session_id":"s","stop_hook_active":null})", "s", false},
        // Members of nested objects are not the top-level ones.
        {R"({"x":{"session_id":"inner","stop_hook_active":true},"session_id":"outer"})", "outer",
         false},
        {R"({"session_id":"first","session_id":"last"})", "last", false},
        {R"({"session_id":42})", "", false},
        {R"({"session_id":["s"]})", "", false},
        {R"({"session_id":"caf\u00e9"})", "caf\xc3\xa9", false},
        {"{}", "", false},
    };
    for (const Case& c : cases) {
        HookInput input = parse_hook_input(c.text);
        EXPECT_EQ(input.session_id, c.session) << c.text;
        EXPECT_EQ(input.stop_hook_active, c.active) << c.text;
        EXPECT_EQ(input.stop_hook_active_value, c.odd) << c.text;
    }
}

TEST(hook_input, anything_but_one_object_has_no_session_and_no_flag) {
    // Several of these hold both members complete before the point where they go wrong, so a
    // parser that handed out members as it met them, before the whole text had proved valid, would
    // fail here.
    const std::string texts[] = {
        "",
        "not json",
        R"(["session_id","s"])",
        R"("session_id")",
        "true",
        R"({"session_id":"s","stop_hook_active":true)",         // truncated
        R"({"session_id":"s","stop_hook_active":true} {})",     // trailing value
        R"({"session_id":"s","stop_hook_active":true} x)",      // trailing garbage
        "{\"session_id\":\"\xff\",\"stop_hook_active\":true}",  // invalid UTF-8
    };
    for (const std::string& text : texts) {
        HookInput input = parse_hook_input(text);
        EXPECT_EQ(input.session_id, "") << text;
        EXPECT_FALSE(input.stop_hook_active) << text;
    }
}

TEST(hook_input, deep_nesting_is_refused_without_crashing) {
    // The brackets balance, so the text is well formed and its depth alone can have it refused. A
    // parser that recursed once for each bracket could run out of stack here.
    std::string deep = R"({"session_id":"s","stop_hook_active":true,"x":)" +
                       std::string(100000, '[') + std::string(100000, ']') + "}";
    HookInput input = parse_hook_input(deep);
    EXPECT_EQ(input.session_id, "");
    EXPECT_FALSE(input.stop_hook_active);

    // These brackets are never closed, so the nesting is met with no end to the text's one value.
    std::string bare(100000, '[');
    EXPECT_EQ(parse_hook_input(bare).session_id, "");

    // Nesting up to the bound is ordinary input.
    std::string shallow = R"({"session_id":"s","x":)" + std::string(kMaxJsonDepth - 1, '[') +
                          std::string(kMaxJsonDepth - 1, ']') + "}";
    // The object is itself one level, so kMaxJsonDepth - 1 arrays inside it nest to exactly
    // kMaxJsonDepth.
    EXPECT_EQ(parse_hook_input(shallow).session_id, "s");
}

TEST(hook_input, input_over_one_mebibyte_has_no_session) {
    brox_test::Sandbox dir;
    const std::string prefix = R"({"session_id":"s","stop_hook_active":true,"pad":")";
    // The 2 is the closing quote and brace. The prefix is 49 bytes, so a size of 100 gets 49 of
    // 'x' and comes to 49 + 49 + 2 = 100. A size below 51 would wrap the unsigned subtraction.
    auto input_of_size = [&](std::size_t size) {
        std::string text = prefix;
        text.append(size - prefix.size() - 2, 'x');
        text += "\"}";
        return text;
    };
    // Both texts are valid JSON with a session and a true flag, so only the one byte between them
    // can change the result.
    for (std::size_t size : {kMaxHookInputBytes, kMaxHookInputBytes + 1}) {
        std::string path = dir / "input.json";
        brox_test::write_file(path, input_of_size(size));
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        HookInput input = read_hook_input(fd);
        ::close(fd);
        bool within = size <= kMaxHookInputBytes;
        EXPECT_EQ(input.session_id, within ? "s" : "") << size;
        EXPECT_EQ(input.stop_hook_active, within) << size;
    }
}

}  // namespace
}  // namespace brox
