#pragma once
// Runs a child to its end with piped standard streams and captures its
// exit status and output. One poll loop feeds stdin and drains both
// outputs, so no pipe can fill up and stall the child.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brox_test {

struct ExitStatus {
    int wait_status = 0;  // as waitpid reports it

    bool success() const;
    std::optional<int> code() const;    // exit code, if the child exited
    std::optional<int> signal() const;  // terminating signal, if killed
    int code_or_minus_one() const { return code().value_or(-1); }
};

// "ExitStatus(ExitStatus(N))" for an exit code N; a child killed by a
// signal reads "ExitStatus(Signal(N, NAME))", e.g. Signal(9, SIGKILL).
std::string debug_form(const ExitStatus& status);

struct EnvEdit {
    std::string name;
    std::optional<std::string> value;  // nothing removes the variable
};

struct Invocation {
    std::filesystem::path program;
    std::vector<std::string> args;  // without argv[0]
    std::vector<EnvEdit> env_edits; // applied in order; the last edit of a name wins

    void set_env(std::string name, std::string value);
    void remove_env(std::string name);
};

struct CapturedOutput {
    ExitStatus status;
    std::string stdout_bytes;
    std::string stderr_bytes;
};

// Starts the child with an explicit envp (the process environment with the
// edits applied), writes `stdin_bytes` if given and closes stdin (a child
// that exits without reading is not an error), reads both outputs to their
// ends and waits without a time limit. Throws std::system_error when the
// child cannot be started or waited for. Call under env_lock().
CapturedOutput run_and_capture(const Invocation& invocation,
                               std::optional<std::string_view> stdin_bytes);

}  // namespace brox_test
