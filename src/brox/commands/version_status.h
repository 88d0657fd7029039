#pragma once

// `brox version-status`: explains what the next Stop would do about the version notice, and
// why. It reads what hook-idle reads and creates, changes and locks nothing; status_report
// gathers the report and status_text renders it.

#include "brox/commands/arguments.h"
#include "brox/sys/stderr_line.h"

namespace brox {

// The command. Exits 0 with the report; 1 for --block with no notice, or an --input it cannot
// read.
int version_status_main(const Arguments& arguments, const StderrLines& lines);

}  // namespace brox
