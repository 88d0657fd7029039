// timed_exec: stands in for brox as the suite's BROX_BIN and appends the wall time of each brox
// run, in ms, to $BENCH_TIMES_LOG. The suite's wall time minus the sum of these is what the
// suite itself costs around its children.
//
//   BENCH_REAL_BROX=/path/to/brox BENCH_TIMES_LOG=/path/to/log timed_exec ARGS...
//
// brox gets this process's arguments, environment and standard streams unchanged; the exit
// status is passed on, and a death by signal is passed on by dying of the same signal.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

extern char** environ;

int main(int, char** argv) {
    const char* brox = std::getenv("BENCH_REAL_BROX");
    const char* log = std::getenv("BENCH_TIMES_LOG");
    if (brox == nullptr || log == nullptr) {
        std::fputs("timed_exec: BENCH_REAL_BROX and BENCH_TIMES_LOG must be set\n", stderr);
        return 127;
    }
    argv[0] = const_cast<char*>(brox);
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = 0;
    if (int rc = posix_spawn(&pid, brox, nullptr, nullptr, argv, environ); rc != 0) {
        std::perror("timed_exec: posix_spawn");
        return 127;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            std::perror("timed_exec: waitpid");
            return 127;
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double elapsed_ms =
        double(end.tv_sec - start.tv_sec) * 1e3 + double(end.tv_nsec - start.tv_nsec) / 1e6;

    if (std::FILE* out = std::fopen(log, "a")) {
        std::fprintf(out, "%.3f\n", elapsed_ms);
        std::fclose(out);
    }
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
