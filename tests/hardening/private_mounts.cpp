/*
 * Forks a child, moves it into a mount namespace of its own, runs the test body there and turns
 * the way the child ended into passed, failed or unsupported. The exit code carries the kind of
 * outcome, and a pipe carries the text that explains it. The mount helpers are called from within
 * the body: a mount the system refuses throws Unsupported, which unwinds to run_child and becomes
 * an exit code of its own.
 */
#include "private_mounts.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "sys_check.h"
#include "unique_fd.h"

namespace brox_test {
namespace {

// Child and parent must agree on this value, and it must differ from 0 (passed) and 1 (failed).
constexpr int kUnsupportedExit = 77;

// A type of its own lets run_child tell a refusal from a failure; its handler must stand before
// the one for std::exception, its base.
struct Unsupported : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string errno_text(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// The text goes out in a single write because the kernel accepts an id map just once.
void write_proc_file(const char* path, const std::string& text) {
    UniqueFd fd(sys_check(::open(path, O_WRONLY | O_CLOEXEC), std::string("open ") + path));
    sys_check(::write(fd.get(), text.data(), text.size()), std::string("write ") + path);
    fd.close(std::string("close ") + path);
}

// As root a mount namespace alone will do; elsewhere, or in a container that
// withholds CAP_SYS_ADMIN, a user namespace makes us root of our own files.
void enter_private_mount_namespace() {
    // Both ids are read before unshare: in a new user namespace without a map they would read as
    // the overflow id.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid != 0 || ::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            throw Unsupported(errno_text("unshare(CLONE_NEWUSER | CLONE_NEWNS)", errno));
        }
        // An unprivileged process may write gid_map only once setgroups is denied, so this comes
        // first.
        write_proc_file("/proc/self/setgroups", "deny");
        // For uid 1000 this writes "0 1000 1": id 0 inside is 1000 outside, for a range of one id.
        write_proc_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        write_proc_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    // Without this, mounts could propagate back to the machine's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        throw Unsupported(errno_text("make / a private mount", errno));
    }
}

void checked_mount(const char* source, const std::filesystem::path& target, const char* type,
                   unsigned long flags, const char* data, const std::string& what) {
    if (::mount(source, target.c_str(), type, flags, data) == 0) return;
    // Saved at once, since building the text may change errno.
    const int error = errno;
    const std::string text = errno_text(what + " " + target.string(), error);
    if (error == EPERM || error == EACCES) throw Unsupported(text);
    throw std::system_error(error, std::generic_category(), what + " " + target.string());
}

// Runs just before the child exits, when nobody is left to tell of an error; a short write goes on
// from where it stopped.
void write_all_ignoring_errors(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// Catches whatever the body throws, so that no exception unwinds into the child's copy of the
// parent's stack and goes on running tests there.
[[noreturn]] void run_child(const std::function<void()>& body, int report_fd) {
    int code = 0;
    std::string message;
    try {
        enter_private_mount_namespace();
        body();
    } catch (const Unsupported& e) {
        code = kUnsupportedExit;
        message = e.what();
    } catch (const std::exception& e) {
        code = 1;
        message = e.what();
    } catch (...) {
        code = 1;
        message = "unknown exception";
    }
    write_all_ignoring_errors(report_fd, message);
    // Straight out: the parent's atexit handlers and buffers are not ours to run.
    ::_exit(code);
}

}  // namespace

IsolatedRun run_with_private_mounts(const std::function<void()>& body) {
    int fds[2];
    sys_check(::pipe2(fds, O_CLOEXEC), "pipe2");
    UniqueFd read_end(fds[0]);
    UniqueFd write_end(fds[1]);
    const pid_t pid = sys_check(::fork(), "fork");
    if (pid == 0) {
        read_end.reset();
        run_child(body, write_end.get());
    }
    // While the parent holds a write end itself, the read loop below would not see end of file.
    write_end.reset();

    // The pipe is drained before waitpid: a child whose message overfills the pipe would block in
    // write while the parent waited for its exit.
    std::string message;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(read_end.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        message.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw_errno(errno, "waitpid");
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {IsolatedOutcome::passed, {}};
    if (WIFEXITED(status) && WEXITSTATUS(status) == kUnsupportedExit) {
        return {IsolatedOutcome::unsupported, message};
    }
    // The text may be empty here, as a child killed by a signal need not have reached its report.
    if (WIFSIGNALED(status)) {
        message += " (child killed by signal " + std::to_string(WTERMSIG(status)) + ")";
    }
    return {IsolatedOutcome::failed, message};
}

void mount_tmpfs(const std::filesystem::path& target, const std::string& options) {
    checked_mount("tmpfs", target, "tmpfs", MS_NOSUID | MS_NODEV, options.c_str(),
                  "mount tmpfs on");
}

void bind_mount(const std::filesystem::path& path, bool read_only) {
    // Mounting the path onto itself makes it a mount point, whose flags can then change without
    // touching the file system beneath.
    checked_mount(path.c_str(), path, nullptr, MS_BIND, nullptr, "bind-mount");
    // A bind mount takes its flags from where it comes from, so both ways need a remount; in a
    // user namespace the remount must keep the flags the outer mount locked.
    struct statvfs st;
    sys_check(::statvfs(path.c_str(), &st), "statvfs " + path.string());
    unsigned long flags =
        MS_REMOUNT | MS_BIND | (read_only ? static_cast<unsigned long>(MS_RDONLY) : 0UL);
    if (st.f_flag & ST_NOSUID) flags |= MS_NOSUID;
    if (st.f_flag & ST_NODEV) flags |= MS_NODEV;
    if (st.f_flag & ST_NOEXEC) flags |= MS_NOEXEC;
    checked_mount(nullptr, path, nullptr, flags, nullptr, "remount");
}

void unmount(const std::filesystem::path& target) {
    // Without flags a busy target is refused, so the body must first close what it has open there.
    sys_check(::umount2(target.c_str(), 0), "umount " + target.string());
}

}  // namespace brox_test
