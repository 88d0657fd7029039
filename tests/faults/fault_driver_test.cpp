// Runs the version_changelog suite against every broken brox of the fault
// table and holds its GoogleTest report to the table: exactly the listed
// cases fail, each with the listed message. Against the real brox all
// sixteen pass and the reference note stays silent.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "fault_table.h"
#include "suite_report.h"

namespace brox_test {

void PrintTo(const FaultRow& row, std::ostream* out) {
    *out << row.standin;
}

namespace {

constexpr int kCaseCount = 16;

std::filesystem::path brox_for(const FaultRow& row) {
    if (row.standin == kRealBrox) return BROX_REAL_PATH;
    return std::filesystem::path(STANDIN_DIR) / row.standin;
}

std::string describe(const SuiteReport& report) {
    return "suite stdout:\n" + report.run.stdout_bytes + "\nsuite stderr:\n" +
           report.run.stderr_bytes;
}

class stand_in : public testing::TestWithParam<FaultRow> {};

TEST_P(stand_in, fails_exactly_the_intended_cases) {
    const FaultRow& row = GetParam();
    const SuiteReport report = run_suite_against(brox_for(row));

    ASSERT_EQ(report.cases_run, kCaseCount) << describe(report);
    std::vector<std::string> expected_cases;
    for (const ExpectedFailure& failure : row.failures) expected_cases.push_back(failure.case_name);
    std::vector<std::string> failed_cases;
    for (const auto& [name, texts] : report.failures) failed_cases.push_back(name);
    EXPECT_EQ(failed_cases, expected_cases) << describe(report);

    for (const ExpectedFailure& expected : row.failures) {
        const auto found = report.failures.find(expected.case_name);
        if (found == report.failures.end()) continue;  // already reported above
        EXPECT_NE(found->second.find(expected.message_part), std::string::npos)
            << expected.case_name << " failed, but its report lacks\n  " << expected.message_part
            << "\nreport:\n"
            << found->second;
    }
    EXPECT_EQ(report.run.status.success(), row.failures.empty())
        << "suite exit: " << debug_form(report.run.status);

    // The live block names the sandbox's paths in its commands, so it differs from the reference
    // file, which the unit test version_changelog.the_reference_file_is_the_canonical_block
    // holds to the canonical block; the suite must find the file all the same.
    if (row.standin == kRealBrox) {
        EXPECT_EQ(report.run.stderr_bytes.find("missing. Regenerate"), std::string::npos)
            << report.run.stderr_bytes;
    }
}

INSTANTIATE_TEST_SUITE_P(faults, stand_in, testing::ValuesIn(fault_table()),
                         [](const testing::TestParamInfo<FaultRow>& info) {
                             return info.param.standin;
                         });

}  // namespace

}  // namespace brox_test
