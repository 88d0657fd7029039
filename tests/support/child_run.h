#pragma once
// Runs a child to its end with piped standard streams and captures its
// exit status and output. One poll loop feeds stdin and drains both
// outputs, so no pipe can fill up and stall the child.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "unique_fd.h"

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

// Where the child's standard output goes.
enum class StdoutSink {
    captured,   // a pipe the run reads to its end
    no_reader,  // a pipe whose read end is closed before the child starts: writes fail, EPIPE
    full_disk,  // /dev/full: writes fail with ENOSPC
};

struct Invocation {
    std::filesystem::path program;
    std::vector<std::string> args;   // without argv[0]
    std::vector<EnvEdit> env_edits;  // applied in order; the last edit of a name wins
    StdoutSink stdout_sink = StdoutSink::captured;

    void set_env(std::string name, std::string value);
    void remove_env(std::string name);
};

struct CapturedOutput {
    ExitStatus status;
    std::string stdout_bytes;
    std::string stderr_bytes;
};

// A child whose stdin is still open: it is started at once but holds back
// until its input arrives, so that many can be started first and then
// released together, or one can be killed at a chosen moment of its run.
// A child that is never finished is killed and reaped when this ends.
class StartedChild {
  public:
    StartedChild(StartedChild&&) noexcept;
    StartedChild& operator=(StartedChild&&) = delete;
    StartedChild(const StartedChild&) = delete;
    StartedChild& operator=(const StartedChild&) = delete;
    ~StartedChild();

    pid_t pid() const { return pid_; }
    // Writes `stdin_bytes` and closes stdin; meant for inputs that fit a
    // pipe's buffer, which never block the writer.
    void release(std::string_view stdin_bytes);
    // Closes the read end of the child's stderr, as a host that stops
    // listening does: the child's next write there fails with EPIPE and
    // raises SIGPIPE.
    void close_stderr() { stderr_.reset(); }
    // Feeds what is given (once stdin is still open), reads both outputs to
    // their ends and waits without a time limit.
    CapturedOutput finish(std::optional<std::string_view> stdin_bytes = std::nullopt);

  private:
    friend StartedChild start_child(const Invocation& invocation);
    StartedChild(pid_t pid, UniqueFd stdin_fd, UniqueFd stdout_fd, UniqueFd stderr_fd);

    pid_t pid_;
    UniqueFd stdin_;
    UniqueFd stdout_;
    UniqueFd stderr_;
};

// Starts the child with an explicit envp (the process environment with the
// edits applied) and its standard streams piped. Throws std::system_error
// when it cannot be started.
StartedChild start_child(const Invocation& invocation);

// Starts the child with an explicit envp (the process environment with the
// edits applied), writes `stdin_bytes` if given and closes stdin (a child
// that exits without reading is not an error), reads both outputs to their
// ends and waits without a time limit. Throws std::system_error when the
// child cannot be started or waited for.
CapturedOutput run_and_capture(const Invocation& invocation,
                               std::optional<std::string_view> stdin_bytes);

}  // namespace brox_test
