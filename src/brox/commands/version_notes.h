#pragma once

// `brox version-notes FROM [TO]`: the notes of the releases after FROM up to TO (the installed
// version when none is given), exactly those the notice counts, as the changelog writes them,
// in full or as their highlights, as Markdown or JSON.

#include "brox/commands/arguments.h"
#include "brox/sys/stderr_line.h"

namespace brox {

// Exits 0 with the notes; 1 where there are none to print (no changelog, FROM not older than
// TO, no release between them), saying why.
int version_notes_main(const Arguments& arguments, const StderrLines& lines);

}  // namespace brox
