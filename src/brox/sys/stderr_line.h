#pragma once

// The one writer of brox's lines on standard error: "brox <command>: <what>" ("brox: <what>"
// for brox itself), one line each, escaped so that text from outside brox cannot break the line
// or reach the terminal raw.

#include <string_view>

namespace brox {

void write_stderr_line(std::string_view command, std::string_view what);

// The lines of one command: what a command is given to say what happened.
class StderrLines {
  public:
    explicit StderrLines(std::string_view command) : command_(command) {}

    void say(std::string_view what) const { write_stderr_line(command_, what); }
    std::string_view command() const { return command_; }

  private:
    std::string_view command_;
};

}  // namespace brox
