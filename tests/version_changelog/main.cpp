// The suite's entry: the sixteen cases, sorted by name, handed to
// GoogleTest, which owns the process from there.

#include <gtest/gtest.h>

#include <cstdio>

#include "brox_invocation.h"
#include "case_registry.h"
#include "cases.h"

namespace {

using namespace version_changelog;

// clang-format off
#define CASE_ENTRY(name) brox_test::CaseEntry{#name, name, name##_site.file, name##_site.line}
// clang-format on

// Ascending byte order of the names, which is the registration order.
const brox_test::CaseEntry kCases[] = {
    CASE_ENTRY(block_reason_matches_reference_invariants),
    CASE_ENTRY(brox_echo_commune_guard_skips_emission),
    CASE_ENTRY(brox_message_lands_on_self_perch_spool),
    CASE_ENTRY(echo_commune_does_not_spawn_when_version_block_fires),
    CASE_ENTRY(first_install_silent_writes_sentinel),
    CASE_ENTRY(malformed_sentinel_treated_as_first_install),
    CASE_ENTRY(multi_step_mismatch_emits_block_with_step_count),
    CASE_ENTRY(no_perch_skips_emission),
    CASE_ENTRY(sentinel_equal_no_emit),
    CASE_ENTRY(single_step_mismatch_emits_block),
    CASE_ENTRY(step_count_floors_to_one_when_changelog_missing_new_entry),
    CASE_ENTRY(stop_hook_active_skips_emission),
    CASE_ENTRY(stop_hook_produces_no_stdout_on_mismatch),
    CASE_ENTRY(version_remind_missing_arg_exits_nonzero),
    CASE_ENTRY(version_remind_non_semver_exits_1),
    CASE_ENTRY(version_remind_rollback_round_trip),
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    brox_test::register_cases("version_changelog", kCases);
    // Which brox a run judges, said once before the cases: a run against BROX_BIN or an
    // installed package must show that it did not test some other build. A listing runs no
    // case, so it says nothing.
    if (!GTEST_FLAG_GET(list_tests)) {
        std::fprintf(stderr, "%s\n", brox_test::describe_brox_under_test().c_str());
    }
    return RUN_ALL_TESTS();
}
