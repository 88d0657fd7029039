#pragma once
// A transcript: what a user sees when running brox's commands in turn in one laid home. Each
// command line with its standard input, then its standard output, standard error and exit
// status, whole, in one readable text, with the sandbox's path, the test's pid, the user id,
// times and fresh ages replaced by fixed placeholders; the files of the home at the end.
//
// A setup is a row: a name (the transcript's file), a line saying what it shows, the files it
// lays, the environment it changes, and its steps: the commands, and the changes to the home
// made between them by hand. Later commands see what the earlier ones did.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "child_run.h"
#include "unique_fd.h"

namespace brox_test {

// The home while the steps run: the sandbox's root, which is the home, the plugin root and
// $HOME, unless a setup points them elsewhere; and what steps hold between them (a lock, a
// database connection).
struct Stage {
    std::filesystem::path home;
    std::vector<UniqueFd> held;
    std::vector<std::shared_ptr<void>> kept;
};

// One step: a brox command, or a change made by hand between commands (`act` set).
struct Step {
    std::vector<std::string> args;  // after "brox"
    std::optional<std::string> input;
    // How the transcript shows an input too long to show; empty: the input itself.
    std::string input_shown;
    std::vector<EnvEdit> env;  // on top of the setup's, shown before the command
    std::string note;          // for an act: what it does, in words
    std::function<void(Stage&)> act;

    // The command with `name` set to `value`, or unset, or with `bytes` on standard input.
    Step with(std::string name, std::string value) const;
    Step without(std::string name) const;
    Step stdin_bytes(std::string bytes, std::string shown = {}) const;
};

// `brox ARGS...`, with standard input closed.
Step brox(std::vector<std::string> args);
// A Stop of `session`: `brox hook-idle` with {"session_id":"<session>"} on standard input.
Step stop(std::string_view session);
// `brox hook-idle` with `input` on standard input.
Step hook(std::string input);
// `brox version-status ARGS...`.
Step status(std::vector<std::string> args = {});
// `brox version-status --session <the fixtures' session> MORE...`.
Step session_status(std::vector<std::string> more = {});
// `brox version-remind VERSION`.
Step remind(std::string version);
// A change to the home between commands.
Step act(std::string note, std::function<void(Stage&)> deed);

// Who runs brox.
enum class Runs {
    as_caller,
    // As a user that the modes of the home's files bind: the caller unless it is root, which
    // reads and writes every file; then nobody (setpriv), owning the sandbox.
    without_privileges,
    // In a child with private mounts, after `mount` made them (a read-only home, say).
    on_private_mounts,
};

struct Setup {
    std::string name{};   // the transcript's file name without .txt, and the test's name
    std::string about{};  // the transcript's first line
    std::function<void(const std::filesystem::path& home)> lay{};
    std::vector<EnvEdit> env{};  // on top of the standard environment
    std::vector<Step> steps{};
    Runs runs = Runs::as_caller;
    std::function<void(const std::filesystem::path& home)> mount{};  // for on_private_mounts
};

// Thrown when the setup cannot be made on this machine: the test is skipped.
struct CannotSetUp : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Lays the setup in a fresh sandbox, runs its steps and returns the transcript.
std::string run_setup(const Setup& setup);

// What a transcript shows for the output of a command: control characters and bytes that are
// no UTF-8 marked as <raw:..>, so that a terminal escape brox let through stands out from the
// escapes brox writes itself.
std::string visible(std::string_view bytes);

}  // namespace brox_test
