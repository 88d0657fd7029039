#pragma once

// `brox version-remind <version>`: sets the sentinel, so that the next hook-idle announces the
// change from that version to the installed one (or, for a newer one, stays quiet).

#include <string>
#include <string_view>

#include "brox/commands/arguments.h"
#include "brox/home/environment.h"
#include "brox/sys/stderr_line.h"

namespace brox {

struct RemindResult {
    int exit_code = 0;
    std::string message;  // one line for standard error, without the "brox version-remind: "
};

// Exit code 1, with nothing written, for an argument that is not a valid version, a home that
// cannot serve, a sentinel it cannot read, or a failed write; the message says which.
RemindResult run_version_remind(std::string_view argument, const Environment& env);

// The command: its one positional is the version.
int version_remind_main(const Arguments& arguments, const StderrLines& lines);

}  // namespace brox
