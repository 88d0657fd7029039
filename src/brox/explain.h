#pragma once

// Turns a failure into words a user can act on: what happened, and what fixes it.

#include <exception>
#include <string>
#include <string_view>

namespace brox {

// What fixes errno `error` met at `path`: "user 1000 needs write access to /h", "/h is on a
// read-only file system: make it writable", "... move it aside"; empty when there is nothing a
// user can do.
std::string remedy(int error, std::string_view path);

// "<thing> <path> cannot be <done> (<strerror>)<consequence>; <remedy>", for a check that met
// errno `error` at `path`; without the remedy when there is none. `consequence` starts with its
// own separator (", so the sentinel cannot move on").
std::string cannot_be(std::string_view thing, std::string_view path, std::string_view done,
                      int error, std::string_view consequence = {});

// One clause for a caught exception: its own text and, for a failed system call, the remedy
// ("open /h/x.lock: Read-only file system; /h is on a read-only file system: make it
// writable"). The error text appears once.
std::string explain(const std::exception& error);

}  // namespace brox
