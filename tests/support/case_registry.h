#pragma once
// Hands a constant table of cases to GoogleTest. A case is a plain
// function; it fails by throwing CheckFailure, whose exact message is
// reported as a fatal failure at the case's own file and line.

#include <span>

namespace brox_test {

struct CaseEntry {
    const char* name;
    void (*body)();
    const char* file;
    int line;
};

// Registers every entry, in table order, under `suite_name`.
void register_cases(const char* suite_name, std::span<const CaseEntry> cases);

// The registered body: runs the case and turns a CheckFailure, or any
// other std::exception, into a GoogleTest fatal failure with its message.
void run_case(const CaseEntry& entry);

}  // namespace brox_test
