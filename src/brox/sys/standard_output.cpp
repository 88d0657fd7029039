#include "brox/sys/standard_output.h"

#include <unistd.h>

#include <cerrno>

namespace brox {
namespace {

// The state of standard output over the process's life: one writer, one thread.
struct Written {
    bool any = false;
    Output last = Output::report;
    OutputEnd end;
};

Written& written() {
    static Written state;
    return state;
}

}  // namespace

void write_stdout(Output what, std::string_view text) {
    Written& state = written();
    state.any = true;
    state.last = what;
    if (state.end.failed) return;
    while (!text.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        if (n >= 0) {
            text.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR) continue;
        state.end = {true, {what, errno}};
        return;
    }
}

OutputEnd close_stdout() {
    Written& state = written();
    // close(2) is not retried on EINTR on Linux: the descriptor is gone either way.
    if (::close(STDOUT_FILENO) != 0 && state.any && !state.end.failed && errno != EINTR) {
        state.end = {true, {state.last, errno}};
    }
    return state.end;
}

}  // namespace brox
