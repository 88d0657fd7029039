#pragma once

// `brox changelog-check [PATH]`: shows a changelog's author every release brox reads in the
// file, as the notice and version-notes read it, and each line it could not read.

#include "brox/commands/arguments.h"
#include "brox/sys/stderr_line.h"

namespace brox {

// Exits 0 when brox reads every release line of the changelog, 1 when it could not read a line,
// finds no release or cannot read the file.
int changelog_check_main(const Arguments& arguments, const StderrLines& lines);

}  // namespace brox
