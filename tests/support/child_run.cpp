/*
 * Starts a child process, feeds its stdin and collects its stdout, stderr and wait status.
 * start_child makes the pipes, spawns the child and returns a StartedChild that owns the pid and
 * the parent's pipe ends; finish, with or without an earlier release, carries it to its end. One
 * poll loop serves all streams, because waiting on one while the child is stuck on another would
 * stall both processes. The parent's copies of the child's ends close when start_child returns;
 * while they were open, end of file could not arrive.
 */
#include "child_run.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "sys_check.h"
#include "unique_fd.h"

extern char** environ;

namespace brox_test {

// A child ended by a signal has no code, and an empty optional never equals 0, so it does not
// count as success.
bool ExitStatus::success() const {
    return code() == 0;
}

std::optional<int> ExitStatus::code() const {
    if (!WIFEXITED(wait_status)) return std::nullopt;
    return WEXITSTATUS(wait_status);
}

std::optional<int> ExitStatus::signal() const {
    if (!WIFSIGNALED(wait_status)) return std::nullopt;
    return WTERMSIG(wait_status);
}

std::string debug_form(const ExitStatus& status) {
    if (const auto code = status.code()) return fmt::format("ExitStatus(ExitStatus({}))", *code);
    if (const auto signal = status.signal()) {
        // Gives the name without its prefix, or null for a number it does not know: signal 9 gives
        // "KILL" and the text "ExitStatus(Signal(9, SIGKILL))".
        const char* abbrev = ::sigabbrev_np(*signal);
        return fmt::format("ExitStatus(Signal({}, {}))", *signal,
                           abbrev != nullptr ? fmt::format("SIG{}", abbrev) : "unknown");
    }
    return fmt::format("ExitStatus(WaitStatus({:#x}))", status.wait_status);
}

// Edits are kept in call order and applied when the child is started, so the last one for a name
// wins.
void Invocation::set_env(std::string name, std::string value) {
    env_edits.push_back({std::move(name), std::move(value)});
}

void Invocation::remove_env(std::string name) {
    // No value means the variable is absent in the child, which differs from setting it to an
    // empty text.
    env_edits.push_back({std::move(name), std::nullopt});
}

namespace {

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

// Close-on-exec, so the child keeps only the ends dup'ed onto 0, 1 and 2.
Pipe make_pipe() {
    int fds[2];
    sys_check(::pipe2(fds, O_CLOEXEC), "pipe2");
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Owns the list of descriptor changes for one spawn. It cannot be copied, since two owners would
// destroy the same list.
class SpawnFileActions {
  public:
    SpawnFileActions() {
        sys_check_rc(::posix_spawn_file_actions_init(&actions_), "posix_spawn_file_actions_init");
    }
    ~SpawnFileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    // Only recorded here and carried out in the child. The duplicate does not inherit
    // close-on-exec, so it survives into the new program.
    void dup2(int fd, int target) {
        sys_check_rc(::posix_spawn_file_actions_adddup2(&actions_, fd, target),
                     "posix_spawn_file_actions_adddup2");
    }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

int wait_for(pid_t pid) {
    int status = 0;
    pid_t reaped;
    // A signal handler can interrupt the wait while the child is still to be reaped, so the call
    // is repeated.
    do {
        reaped = ::waitpid(pid, &status, 0);
    } while (reaped == -1 && errno == EINTR);
    sys_check(reaped, "waitpid");
    return status;
}

// A write to the stdin of a child that has exited raises SIGPIPE, whose
// default action would end the suite. SIGPIPE stays blocked on this
// thread while stdin is fed; one raised by our own write is taken off the
// pending set before the old mask comes back, and one that was pending
// before is left alone.
class SigpipeBlocked {
  public:
    SigpipeBlocked() {
        sys_check(::sigemptyset(&sigpipe_), "sigemptyset");
        sys_check(::sigaddset(&sigpipe_, SIGPIPE), "sigaddset");
        sigset_t pending;
        sys_check(::sigpending(&pending), "sigpending");
        // Must be read before any write of ours, or the destructor could not tell an earlier
        // signal from our own.
        pending_before_ = ::sigismember(&pending, SIGPIPE) == 1;
        sys_check_rc(::pthread_sigmask(SIG_BLOCK, &sigpipe_, &old_mask_), "pthread_sigmask");
    }
    ~SigpipeBlocked() {
        // A second SIGPIPE merges with one already pending, so taking it off would lose the
        // earlier one too.
        if (raised_ && !pending_before_) {
            // A zero timeout makes the call return at once when no signal is pending.
            const timespec no_wait{};
            while (::sigtimedwait(&sigpipe_, nullptr, &no_wait) == -1 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
    }
    SigpipeBlocked(const SigpipeBlocked&) = delete;
    SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

    void note_epipe() { raised_ = true; }

  private:
    sigset_t sigpipe_;
    sigset_t old_mask_;
    bool pending_before_ = false;
    bool raised_ = false;
};

std::vector<std::string> child_environment(const std::vector<EnvEdit>& edits) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
    for (const EnvEdit& edit : edits) {
        // With the equals sign in the prefix, an edit of HOME does not touch a variable such as
        // HOME_DIR.
        const std::string prefix = edit.name + "=";
        std::erase_if(env, [&](const std::string& entry) { return entry.starts_with(prefix); });
        if (edit.value) env.push_back(prefix + *edit.value);
    }
    return env;
}

// The pointers lead into the given strings, which must stay alive and unchanged while the result
// is in use.
std::vector<char*> null_terminated(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

pid_t spawn(const Invocation& invocation, const Pipe& in, int out, const Pipe& err) {
    SpawnFileActions actions;
    actions.dup2(in.read.get(), STDIN_FILENO);
    actions.dup2(out, STDOUT_FILENO);
    actions.dup2(err.write.get(), STDERR_FILENO);

    // By convention the first argument is the program itself; the caller's arguments follow.
    std::vector<std::string> args{invocation.program.string()};
    args.insert(args.end(), invocation.args.begin(), invocation.args.end());
    std::vector<std::string> env = child_environment(invocation.env_edits);
    const std::vector<char*> argv = null_terminated(args);
    const std::vector<char*> envp = null_terminated(env);

    pid_t pid = 0;
    // The path is used as given, without a search through PATH. The error comes back as the return
    // value, hence the check that takes a code.
    sys_check_rc(::posix_spawn(&pid, invocation.program.c_str(), actions.get(), nullptr,
                               argv.data(), envp.data()),
                 "posix_spawn " + invocation.program.string());
    return pid;
}

// Writes what the pipe takes now. Any write error ends the feeding: the
// child may exit without reading, and its exit status tells the rest.
void feed(UniqueFd& fd, std::string_view& pending, SigpipeBlocked& sigpipe) {
    const ssize_t n = ::write(fd.get(), pending.data(), pending.size());
    if (n >= 0) {
        // A pipe may take only part of the bytes; the rest stays in pending for the next call.
        pending.remove_prefix(static_cast<std::size_t>(n));
        // Closing the pipe is what tells the child that its input has ended.
        if (pending.empty()) fd.reset();
        return;
    }
    // Nothing was written, but the pipe is still good; the caller's loop tries again.
    if (errno == EAGAIN || errno == EINTR) return;
    if (errno == EPIPE) sigpipe.note_epipe();
    fd.reset();
}

void drain(UniqueFd& fd, std::string& bytes, const char* stream) {
    char buffer[65536];
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == -1 && (errno == EINTR || errno == EAGAIN)) return;
    sys_check(n, fmt::format("read child's {}", stream));
    // End of file comes only when every copy of the write end is closed, including one held by a
    // process the child itself started.
    if (n == 0) {
        fd.reset();
        return;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace

StartedChild::StartedChild(pid_t pid, UniqueFd stdin_fd, UniqueFd stdout_fd, UniqueFd stderr_fd)
    : pid_(pid),
      stdin_(std::move(stdin_fd)),
      stdout_(std::move(stdout_fd)),
      stderr_(std::move(stderr_fd)) {}

// The source gives up its pid, so its destructor does not kill the child that now belongs to the
// new object.
StartedChild::StartedChild(StartedChild&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {}

// A child abandoned by an exception is killed and reaped rather than left
// behind.
StartedChild::~StartedChild() {
    // The pid is -1 after finish or a move. The test matters: kill() with -1 would signal every
    // process this user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) == -1 && errno == EINTR) {
    }
}

StartedChild start_child(const Invocation& invocation) {
    Pipe in = make_pipe();
    Pipe out = make_pipe();
    Pipe err = make_pipe();
    switch (invocation.stdout_sink) {
        case StdoutSink::captured:
            break;
        case StdoutSink::no_reader:
            // With no read end left open, the child's writes to stdout raise SIGPIPE or fail with
            // EPIPE.
            out.read.reset();
            break;
        case StdoutSink::full_disk:
            out.read.reset();
            // Writes to this device fail as on a disk without space. The read end is closed above,
            // so finish collects no stdout.
            out.write =
                UniqueFd(sys_check(::open("/dev/full", O_WRONLY | O_CLOEXEC), "open /dev/full"));
            break;
    }
    const pid_t pid = spawn(invocation, in, out.write.get(), err);
    return StartedChild(pid, std::move(in.write), std::move(out.read), std::move(err.read));
}

void StartedChild::release(std::string_view stdin_bytes) {
    // Writes all of stdin without reading any output meanwhile, so the child must be able to take
    // the input before its output fills a pipe. A later finish finds stdin closed and only
    // collects.
    SigpipeBlocked sigpipe;
    if (stdin_bytes.empty()) stdin_.reset();
    while (stdin_.valid()) feed(stdin_, stdin_bytes, sigpipe);
}

CapturedOutput StartedChild::finish(std::optional<std::string_view> stdin_bytes) {
    // No input and empty input are treated alike: stdin is closed at once and the child reads end
    // of file.
    std::string_view pending = stdin_bytes.value_or("");
    if (pending.empty()) {
        stdin_.reset();
    } else if (stdin_.valid()) {
        // Non-blocking, so a child that stops reading stdin while it fills
        // stdout cannot stall the loop in write().
        const int flags = sys_check(::fcntl(stdin_.get(), F_GETFL), "fcntl F_GETFL");
        sys_check(::fcntl(stdin_.get(), F_SETFL, flags | O_NONBLOCK), "fcntl F_SETFL");
    }

    CapturedOutput captured;
    {
        SigpipeBlocked sigpipe;
        while (stdin_.valid() || stdout_.valid() || stderr_.valid()) {
            // poll skips entries whose descriptor is negative (already closed).
            pollfd fds[3] = {
                {stdin_.get(), POLLOUT, 0}, {stdout_.get(), POLLIN, 0}, {stderr_.get(), POLLIN, 0}};
            // Waits without a time limit; the loop ends when all three descriptors are closed.
            const int ready = ::poll(fds, 3, -1);
            if (ready == -1 && errno == EINTR) continue;
            sys_check(ready, "poll");
            // Any event counts, not just the requested one: a hang-up or error must also lead to a
            // read or write, which then closes the descriptor. Otherwise poll would return at once
            // again and again.
            if (fds[0].revents != 0) feed(stdin_, pending, sigpipe);
            if (fds[1].revents != 0) drain(stdout_, captured.stdout_bytes, "stdout");
            if (fds[2].revents != 0) drain(stderr_, captured.stderr_bytes, "stderr");
        }
    }
    // The pid is cleared before the wait, so the destructor cannot signal a number that the system
    // may have given to another process after the reaping.
    captured.status.wait_status = wait_for(std::exchange(pid_, -1));
    return captured;
}

CapturedOutput run_and_capture(const Invocation& invocation,
                               std::optional<std::string_view> stdin_bytes) {
    // If finish throws, the temporary StartedChild is destroyed and takes the child with it.
    return start_child(invocation).finish(stdin_bytes);
}

}  // namespace brox_test
