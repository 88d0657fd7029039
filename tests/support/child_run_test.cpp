/*
 * Checks the child runner against the fake child program, whose first argument picks its
 * behaviour. Most cases build an Invocation with fake_child, pass it to run_and_capture and
 * compare the exit status and the raw bytes of both streams with what that mode is known to write.
 * The cases on started children use start_child, release and finish as separate steps instead, so
 * that several children are alive at once or one is killed while it waits.
 */
#include "child_run.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <system_error>

#include "test_helpers.h"
#include "text.h"

namespace brox_test {
namespace {

Invocation fake_child(std::vector<std::string> args) {
    Invocation invocation;
    invocation.program = kFakeChild;
    invocation.args = std::move(args);
    return invocation;
}

// A signal is pending only if it was raised while blocked and not yet taken. Called after a run,
// this shows whether a write to a closed pipe left a SIGPIPE behind that would strike once the
// signal is unblocked.
bool sigpipe_pending() {
    sigset_t pending;
    sys_check(::sigpending(&pending), "sigpending");
    return ::sigismember(&pending, SIGPIPE) == 1;
}

TEST(child_run, child_that_exits_without_reading_stdin_still_yields_its_result) {
    // Far more than a pipe holds, so the writer meets the closed pipe.
    const std::string input(4 << 20, 'i');
    const CapturedOutput out = run_and_capture(fake_child({"exit", "7"}), input);
    EXPECT_EQ(out.status.code(), 7);
    EXPECT_EQ(out.stdout_bytes, "");
    EXPECT_FALSE(sigpipe_pending());
}

TEST(child_run, feeds_and_drains_more_than_pipes_hold) {
    std::string input;
    // Each round adds the counter, a NUL, a byte that is not UTF-8 and a newline, so the first
    // adds 4 bytes, until 2097152 are reached. The rising counter makes a lost, repeated or
    // swapped piece visible, and the NUL shows up code that treats the data as a C string.
    for (int i = 0; input.size() < (2u << 20); ++i) input += std::to_string(i) + '\0' + "\xff\n";
    const CapturedOutput echoed = run_and_capture(fake_child({"echo"}), input);
    EXPECT_TRUE(echoed.status.success());
    // Compared inside EXPECT_TRUE so that a mismatch prints the size and not megabytes of binary
    // text.
    EXPECT_TRUE(echoed.stdout_bytes == input)
        << "stdout differs from stdin, " << echoed.stdout_bytes.size() << " bytes";

    // The child writes 4 * 16 = 64 chunks of 65536 bytes to each stream in turn, 4194304 bytes on
    // both. A reader that emptied stdout before touching stderr would hang here, as the child
    // would block on the full stderr pipe.
    const CapturedOutput flooded = run_and_capture(fake_child({"flood", "4"}), std::nullopt);
    EXPECT_TRUE(flooded.status.success());
    EXPECT_TRUE(flooded.stdout_bytes == std::string(4 << 20, 'o'));
    EXPECT_TRUE(flooded.stderr_bytes == std::string(4 << 20, 'e'));
}

TEST(child_run, without_stdin_bytes_the_child_reads_an_empty_input) {
    // No bytes and zero bytes are different arguments, but both must end with stdin closed: echo
    // returns only at end of input and would otherwise wait forever.
    for (const std::optional<std::string_view> input :
         {std::optional<std::string_view>(), std::optional<std::string_view>("")}) {
        const CapturedOutput out = run_and_capture(fake_child({"echo"}), input);
        EXPECT_TRUE(out.status.success());
        EXPECT_EQ(out.stdout_bytes, "");
    }
}

TEST(child_run, invalid_utf8_output_is_captured_raw_and_decodes_to_replacements) {
    const CapturedOutput out = run_and_capture(fake_child({"invalid-utf8"}), std::nullopt);
    EXPECT_EQ(out.stdout_bytes,
              "a\xff"
              "b\xc3");
    EXPECT_EQ(out.stderr_bytes, "\xed\xa0\x80!");
    // The stray \xff and the \xc3, which opens a two-byte sequence that the end of the text cuts
    // off, each become one replacement character.
    EXPECT_EQ(decode_utf8_lossy(out.stdout_bytes),
              "a\xef\xbf\xbd"
              "b\xef\xbf\xbd");
    // \xed may not be followed by \xa0, so no valid sequence starts here and each of the three
    // bytes gets its own replacement; the ! after them survives.
    EXPECT_EQ(decode_utf8_lossy(out.stderr_bytes), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd!");
}

TEST(child_run, exit_status_tells_codes_and_signals_apart) {
    struct Case {
        std::vector<std::string> args;
        bool success;
        std::optional<int> code;
        std::optional<int> signal;
        std::string debug;
    };
    // 255 is the largest code an exit can carry, since only its low 8 bits reach the parent. For a
    // signal, code is empty and code_or_minus_one gives -1.
    const Case cases[] = {
        {{"exit", "0"}, true, 0, std::nullopt, "ExitStatus(ExitStatus(0))"},
        {{"exit", "1"}, false, 1, std::nullopt, "ExitStatus(ExitStatus(1))"},
        {{"exit", "255"}, false, 255, std::nullopt, "ExitStatus(ExitStatus(255))"},
        {{"signal", "9"}, false, std::nullopt, SIGKILL, "ExitStatus(Signal(9, SIGKILL))"},
        {{"signal", "15"}, false, std::nullopt, SIGTERM, "ExitStatus(Signal(15, SIGTERM))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.debug);
        const ExitStatus status = run_and_capture(fake_child(c.args), std::nullopt).status;
        EXPECT_EQ(status.success(), c.success);
        EXPECT_EQ(status.code(), c.code);
        EXPECT_EQ(status.signal(), c.signal);
        EXPECT_EQ(status.code_or_minus_one(), c.code.value_or(-1));
        EXPECT_EQ(debug_form(status), c.debug);
    }
}

TEST(child_run, environment_is_the_suites_with_edits_applied_in_order) {
    const ScopedEnvVar inherited("FAKE_INHERITED", "from suite");
    const ScopedEnvVar removed("FAKE_REMOVED", "from suite");
    const ScopedEnvVar overridden("FAKE_OVERRIDDEN", "from suite");
    // Cleared in the suite first, so that the last check can tell an edit that leaked into this
    // process from a value that was there already.
    const ScopedEnvVar unset("FAKE_SET", std::nullopt);

    Invocation invocation =
        fake_child({"env", "FAKE_INHERITED", "FAKE_REMOVED", "FAKE_OVERRIDDEN", "FAKE_SET",
                    "FAKE_SET_THEN_REMOVED", "FAKE_REMOVED_THEN_SET"});
    invocation.remove_env("FAKE_REMOVED");
    invocation.set_env("FAKE_OVERRIDDEN", "first");
    invocation.set_env("FAKE_OVERRIDDEN", "second");
    invocation.set_env("FAKE_SET", "a=b c");
    invocation.set_env("FAKE_SET_THEN_REMOVED", "x");
    invocation.remove_env("FAKE_SET_THEN_REMOVED");
    invocation.remove_env("FAKE_REMOVED_THEN_SET");
    invocation.set_env("FAKE_REMOVED_THEN_SET", "back");

    // The child prints the names in the order asked for. FAKE_INHERITED has no edit and passes
    // through, and the value a=b c shows that only the first = separates name from value.
    EXPECT_EQ(run_and_capture(invocation, std::nullopt).stdout_bytes,
              "FAKE_INHERITED=from suite\n"
              "FAKE_REMOVED unset\n"
              "FAKE_OVERRIDDEN=second\n"
              "FAKE_SET=a=b c\n"
              "FAKE_SET_THEN_REMOVED unset\n"
              "FAKE_REMOVED_THEN_SET=back\n");
    EXPECT_EQ(env_value("FAKE_SET"), std::nullopt) << "edits must not touch the suite's process";
}

TEST(child_run, arguments_reach_the_child_verbatim_without_a_shell) {
    const CapturedOutput out = run_and_capture(
        fake_child({"args", "a b", "$HOME", "'q' \"d\"", "", ";true"}), std::nullopt);
    // The count is 6 because the mode word args is itself counted and printed. The empty argument
    // shows as the blank line.
    EXPECT_EQ(out.stdout_bytes, "6\nargs\na b\n$HOME\n'q' \"d\"\n\n;true\n");
}

TEST(child_run, started_children_wait_for_their_input_and_finish_in_any_order) {
    std::vector<StartedChild> children;
    for (int i = 0; i < 4; ++i) children.push_back(start_child(fake_child({"echo"})));
    for (std::size_t i = 0; i < children.size(); ++i) {
        // Releasing closes stdin, which is what lets echo finish; until then each child sits in
        // its read.
        children[i].release("child " + std::to_string(i));
    }
    // Counts down from 3 to 0; the test comes before the decrement, so the unsigned index never
    // wraps inside the body. Each child must return its own number, whatever the order of
    // collection.
    for (std::size_t i = children.size(); i-- > 0;) {
        const CapturedOutput out = children[i].finish();
        EXPECT_TRUE(out.status.success());
        EXPECT_EQ(out.stdout_bytes, "child " + std::to_string(i));
    }

    // One that is killed while it waits reports the signal.
    StartedChild waiting = start_child(fake_child({"echo"}));
    // With its stdin still open the child cannot have ended by itself, so the status can only come
    // from this signal.
    sys_check(::kill(waiting.pid(), SIGKILL), "kill");
    EXPECT_EQ(waiting.finish().status.signal(), SIGKILL);
}

TEST(child_run, a_program_that_cannot_start_throws_system_error) {
    Invocation invocation;
    invocation.program = "/nonexistent/brox";
    EXPECT_THROW(run_and_capture(invocation, "{}"), std::system_error);
}

}  // namespace
}  // namespace brox_test
