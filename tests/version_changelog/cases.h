#pragma once
// The sixteen cases of the version_changelog suite. Each is a plain
// function that passes by returning and fails by throwing
// brox_test::CheckFailure; each also records its own source location for
// the registry in main.cpp.

namespace version_changelog {

struct CaseSite {
    const char* file;
    int line;
};

// Defines a case and records the file and line of its definition.
#define VERSION_CHANGELOG_CASE(name)                                     \
    const ::version_changelog::CaseSite name##_site{__FILE__, __LINE__}; \
    void name()

// silent_path_cases.cpp
void first_install_silent_writes_sentinel();
extern const CaseSite first_install_silent_writes_sentinel_site;
void sentinel_equal_no_emit();
extern const CaseSite sentinel_equal_no_emit_site;
void malformed_sentinel_treated_as_first_install();
extern const CaseSite malformed_sentinel_treated_as_first_install_site;

// emission_cases.cpp
void single_step_mismatch_emits_block();
extern const CaseSite single_step_mismatch_emits_block_site;
void multi_step_mismatch_emits_block_with_step_count();
extern const CaseSite multi_step_mismatch_emits_block_with_step_count_site;
void step_count_floors_to_one_when_changelog_missing_new_entry();
extern const CaseSite step_count_floors_to_one_when_changelog_missing_new_entry_site;
void stop_hook_produces_no_stdout_on_mismatch();
extern const CaseSite stop_hook_produces_no_stdout_on_mismatch_site;
void brox_message_lands_on_self_perch_spool();
extern const CaseSite brox_message_lands_on_self_perch_spool_site;

// guard_cases.cpp
void brox_echo_commune_guard_skips_emission();
extern const CaseSite brox_echo_commune_guard_skips_emission_site;
void no_perch_skips_emission();
extern const CaseSite no_perch_skips_emission_site;
void stop_hook_active_skips_emission();
extern const CaseSite stop_hook_active_skips_emission_site;
void echo_commune_does_not_spawn_when_version_block_fires();
extern const CaseSite echo_commune_does_not_spawn_when_version_block_fires_site;

// reference_block_case.cpp
void block_reason_matches_reference_invariants();
extern const CaseSite block_reason_matches_reference_invariants_site;

// version_remind_cases.cpp
void version_remind_rollback_round_trip();
extern const CaseSite version_remind_rollback_round_trip_site;
void version_remind_missing_arg_exits_nonzero();
extern const CaseSite version_remind_missing_arg_exits_nonzero_site;
void version_remind_non_semver_exits_1();
extern const CaseSite version_remind_non_semver_exits_1_site;

}  // namespace version_changelog
