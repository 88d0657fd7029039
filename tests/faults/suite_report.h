#pragma once
// One run of the version_changelog suite against a chosen brox, read back
// from GoogleTest's JSON report.

#include <filesystem>
#include <map>
#include <string>

#include "child_run.h"

namespace brox_test {

struct SuiteReport {
    CapturedOutput run;  // the suite process itself
    int cases_run = 0;
    std::map<std::string, std::string> failures;  // case name -> its failure texts
};

// Runs the whole suite with BROX_BIN set to `brox` and BROX_REAL to the
// brox of this build, so a stand-in can wrap the real one.
SuiteReport run_suite_against(const std::filesystem::path& brox);

}  // namespace brox_test
