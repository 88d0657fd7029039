#include "brox/sys/stderr_line.h"

#include <cstdio>
#include <string>

#include "brox/sys/printable.h"

namespace brox {

// In one write(2) where the line fits in the buffer, so that the lines of Stops that run at once
// do not interleave. After std::bad_alloc, when escaping cannot allocate, line breaks are
// flattened instead, so that the line stays one line.
void write_stderr_line(std::string_view command, std::string_view what) {
    std::string escaped_command;
    std::string escaped;
    try {
        escaped_command = printable(command);
        escaped = printable(what);
        command = escaped_command;
        what = escaped;
    } catch (...) {
    }
    char line[4096];
    std::size_t used = 0;
    auto put = [&](std::string_view text, bool flatten) {
        for (char c : text) {
            if (used == sizeof line) {
                std::fwrite(line, 1, used, stderr);
                used = 0;
            }
            line[used++] = flatten && (c == '\n' || c == '\r') ? ' ' : c;
        }
    };
    put("brox", false);
    if (!command.empty()) {
        put(" ", false);
        put(command, true);
    }
    put(": ", false);
    put(what, true);
    put("\n", false);
    std::fwrite(line, 1, used, stderr);
}

}  // namespace brox
