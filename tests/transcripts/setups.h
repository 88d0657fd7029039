#pragma once
// The tables of setups, one file for each part of what brox says. A new command or a new
// situation is a row in one of them, and its transcript the file the row names.

#include <vector>

#include "transcript.h"

namespace brox_test {

// The first line of version-status, word by word, and what hook-idle and version-remind say
// in the same situations.
std::vector<Setup> verdict_setups();
// ZUB_HOME, HOME, ZUB_OVERRIDE_PKG_VERSION, ZUB_NO_VERSION_NOTICE and BROX_ECHO_COMMUNE as a
// user may set them.
std::vector<Setup> environment_setups();
// What stands in the way of a delivery: the sentinel's link and lock, the home, the spool.
std::vector<Setup> delivery_setups();
// hook-idle's input, the perches it passes over, the echo commune, the records of Stops.
std::vector<Setup> stop_setups();
// Where the host's last Stop had other settings than version-status has.
std::vector<Setup> host_setups();
// The changelogs a notice counts releases and finds dates in, one family a row.
std::vector<Setup> changelog_setups();
// --help, --version, usage errors, version-remind and version-status's --input and --block.
std::vector<Setup> command_line_setups();

// Every setup, in the order of the tables above.
const std::vector<Setup>& all_setups();

}  // namespace brox_test
