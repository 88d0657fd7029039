/*
 * Tests registration and failure reporting of table cases. One table is registered for real and
 * looked up again in GoogleTest's own list. The reporting tests call run_case directly and catch
 * its results in an array, so that an expected failure does not fail the test that provokes it.
 */
#include "case_registry.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "checks.h"

namespace brox_test {
namespace {

void passes() {}
void fails_a_check() {
    fail("sentinel must name 1.10.10\n  left: \"a\"\n right: \"b\"");
}
void throws_foreign() {
    throw std::runtime_error("mkdtemp /tmp/x: Permission denied");
}

// Registered at start-up like a suite's table; both cases pass when run.
constexpr CaseEntry kTable[] = {
    {"alpha_case", passes, "suite/cases.cpp", 10},
    {"beta_case", passes, "suite/cases.cpp", 20},
};
// The comma expression makes registration part of initialising this constant, which happens before
// the tests are run; GoogleTest needs all tests registered by then.
const bool kRegistered = (register_cases("registered_from_table", kTable), true);

TEST(case_registry, registers_each_entry_with_its_name_and_location) {
    ASSERT_TRUE(kRegistered);
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    const testing::TestSuite* suite = nullptr;
    // The suite's position depends on what else is linked in, so it is searched for by name.
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        if (std::string(unit.GetTestSuite(i)->name()) == "registered_from_table") {
            suite = unit.GetTestSuite(i);
        }
    }
    // Fatal, because the lines below dereference the pointer.
    ASSERT_NE(suite, nullptr);
    ASSERT_EQ(suite->total_test_count(), 2);
    for (int i = 0; i < 2; ++i) {
        const testing::TestInfo& info = *suite->GetTestInfo(i);
        EXPECT_EQ(std::string(info.name()), kTable[i].name);
        EXPECT_EQ(std::string(info.file()), kTable[i].file);
        EXPECT_EQ(info.line(), kTable[i].line);
    }
}

TEST(case_registry, reports_an_abort_as_a_fatal_failure_at_the_case) {
    struct Case {
        void (*body)();
        std::string message;
    };
    const Case cases[] = {
        {fails_a_check, "sentinel must name 1.10.10\n  left: \"a\"\n right: \"b\""},
        {throws_foreign, "mkdtemp /tmp/x: Permission denied"},
    };
    for (const Case& c : cases) {
        testing::TestPartResultArray results;
        {
            // While this object lives, failures on this thread go to results. Its scope closes
            // before the assertions, so that theirs reach the real reporter again.
            const testing::ScopedFakeTestPartResultReporter reporter(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
            // The made-up file and line can appear in the result only if they were taken from the
            // entry.
            run_case({"a_case", c.body, "suite/cases.cpp", 42});
        }
        // Fatal, because reading part 0 of an empty array would abort the whole program.
        ASSERT_EQ(results.size(), 1);
        const testing::TestPartResult& result = results.GetTestPartResult(0);
        EXPECT_EQ(result.type(), testing::TestPartResult::kFatalFailure);
        EXPECT_EQ(std::string(result.file_name()), "suite/cases.cpp");
        EXPECT_EQ(result.line_number(), 42);
        EXPECT_EQ(std::string(result.message()), c.message);
    }
}

TEST(case_registry, a_case_that_returns_passes) {
    testing::TestPartResultArray results;
    {
        const testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        run_case({"a_case", passes, "suite/cases.cpp", 42});
    }
    EXPECT_EQ(results.size(), 0);
}

}  // namespace
}  // namespace brox_test
