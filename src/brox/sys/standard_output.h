#pragma once

// The one writer of brox's standard output. A command's output is written here, unbuffered, and
// the first write that fails is kept, with what it was writing, so that the exit status is chosen
// knowing whether the output arrived: a notes file on a full disk must not be reported as
// written.

#include <string_view>

namespace brox {

// What a command prints on standard output, for the line that says it was not written.
enum class Output {
    help,     // --help
    version,  // --version
    report,   // version-status's report, text or JSON
    block,    // version-status --block
    notes,    // version-notes, Markdown or JSON
    check,    // changelog-check, text or JSON
};

// Writes all of `text`, retrying short writes and EINTR. After a failed write nothing more is
// written: what follows would only be a torn tail.
void write_stdout(Output what, std::string_view text);

// How the output ended, once every write is done.
struct OutputFailure {
    Output what = Output::report;
    int error = 0;  // errno of the failed write or close; EPIPE: the reader went away
};

// Closes standard output, so that an error the close reports (a file system that writes late)
// counts too, and returns the first failure, or nothing where everything written arrived. A
// close that fails after nothing was written has lost nothing and is no failure.
struct OutputEnd {
    bool failed = false;
    OutputFailure failure;
};
OutputEnd close_stdout();

}  // namespace brox
