/*
 * Wraps each table entry in a GoogleTest test whose body calls the entry's function and turns what
 * it throws into a fatal failure.
 */
#include "case_registry.h"

#include <gtest/gtest.h>

#include <exception>

#include "checks.h"

namespace brox_test {

namespace {

class RegisteredCase : public testing::Test {
  public:
    explicit RegisteredCase(const CaseEntry& entry) : entry_(entry) {}
    void TestBody() override { run_case(entry_); }

  private:
    CaseEntry entry_;
};

void report_failure(const CaseEntry& entry, const char* message) {
    // Takes the place from the entry, so the report points at the case and not at this function.
    GTEST_MESSAGE_AT_(entry.file, entry.line, message, testing::TestPartResult::kFatalFailure);
}

}  // namespace

void run_case(const CaseEntry& entry) {
    try {
        entry.body();
    } catch (const CheckFailure& failure) {
        report_failure(entry, failure.what());
    } catch (const std::exception& e) {
        report_failure(entry, e.what());
    }
}

void register_cases(const char* suite_name, std::span<const CaseEntry> cases) {
    for (const CaseEntry& entry : cases) {
        // The factory runs long after this loop, so it captures the entry by value. The entry's
        // file text is still a bare pointer and must live until the test has run.
        testing::RegisterTest(suite_name, entry.name, nullptr, nullptr, entry.file, entry.line,
                              [entry]() -> RegisteredCase* { return new RegisteredCase(entry); });
    }
}

}  // namespace brox_test
