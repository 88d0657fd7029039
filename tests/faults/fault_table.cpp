#include "fault_table.h"

namespace brox_test {

namespace {

// A hook-idle that does its work but ends with the status whose debug form
// is `status` fails the exit check of all thirteen hook-idle cases; the
// cases whose message shows the status show this one.
std::vector<ExpectedFailure> exit_check_failures(const std::string& status) {
    // The status text is pasted in as it stands, so "ExitStatus(ExitStatus(1))" gives "exit
    // non-zero: ExitStatus(ExitStatus(1))", and the same list serves an exit code and a signal.
    // Six of the entries carry the status; the other seven match only the text of the failed
    // assertion and so cannot tell the two rows apart. The first entry spells out its own prefix
    // because "exited non-zero" does not contain "exit non-zero". A trailing " stderr=" also pins
    // what follows the status. The three version_remind cases are left out, and must therefore
    // pass for both rows.
    const std::string exit_non_zero = "exit non-zero: " + status;
    const std::string assertion = "assertion failed: output.status.success()";
    return {
        {"block_reason_matches_reference_invariants",
         "brox exited non-zero: " + status + " stderr="},
        {"brox_echo_commune_guard_skips_emission", assertion},
        {"brox_message_lands_on_self_perch_spool", assertion},
        {"echo_commune_does_not_spawn_when_version_block_fires", exit_non_zero},
        {"first_install_silent_writes_sentinel", exit_non_zero + " stderr="},
        {"malformed_sentinel_treated_as_first_install", assertion},
        {"multi_step_mismatch_emits_block_with_step_count", exit_non_zero},
        {"no_perch_skips_emission", assertion},
        {"sentinel_equal_no_emit", assertion},
        {"single_step_mismatch_emits_block", exit_non_zero},
        {"step_count_floors_to_one_when_changelog_missing_new_entry", exit_non_zero},
        {"stop_hook_active_skips_emission", assertion},
        {"stop_hook_produces_no_stdout_on_mismatch", assertion},
    };
}

}  // namespace

const std::vector<FaultRow>& fault_table() {
    static const std::vector<FaultRow> table = {
        {kRealBrox, {}},
        {"prints_whitespace_only", {}},
        {"prints_to_stdout",
         {
             {"block_reason_matches_reference_invariants",
              "Stop hook must produce no stdout (hotfix-260517-6om); got: brox: version check "
              "done"},
             {"brox_echo_commune_guard_skips_emission",
              "guard must produce no stdout; got: brox: version check done"},
             {"echo_commune_does_not_spawn_when_version_block_fires",
              "Stop hook must produce no stdout (hotfix-260517-6om); got: brox: version check "
              "done"},
             {"first_install_silent_writes_sentinel",
              "first-install must produce empty stdout (hotfix-260517-6om); got stdout: brox: "
              "version check done"},
             {"malformed_sentinel_treated_as_first_install",
              "malformed sentinel must NOT trigger stdout (hotfix-260517-6om); got: brox: version "
              "check done"},
             {"multi_step_mismatch_emits_block_with_step_count",
              "Stop hook must produce no stdout (hotfix-260517-6om); got: brox: version check "
              "done"},
             {"no_perch_skips_emission",
              "no-perch must produce no stdout; got: brox: version check done"},
             {"sentinel_equal_no_emit",
              "match must produce no stdout (hotfix-260517-6om); got: brox: version check done"},
             {"single_step_mismatch_emits_block",
              "Stop hook must produce no stdout (transport changed to spool, hotfix-260517-6om); "
              "got: brox: version check done"},
             {"stop_hook_active_skips_emission",
              "stop_hook_active must produce no stdout; got: brox: version check done"},
             {"stop_hook_produces_no_stdout_on_mismatch",
              "Stop hook must produce empty stdout on mismatch (hotfix-260517-6om transport); got: "
              "brox: version check done"},
         }},
        {"exits_nonzero", exit_check_failures("ExitStatus(ExitStatus(1))")},
        {"killed_by_signal", exit_check_failures("ExitStatus(Signal(9, SIGKILL))")},
        {"block_on_stdout",
         {
             {"block_reason_matches_reference_invariants",
              "Stop hook must produce no stdout (hotfix-260517-6om); got: <zub-version-changelog>"},
             {"brox_message_lands_on_self_perch_spool",
              "/broxery/test-brox/spool.db (transport regression — hotfix-260517-6om)"},
             {"echo_commune_does_not_spawn_when_version_block_fires",
              "Stop hook must produce no stdout (hotfix-260517-6om); got: <zub-version-changelog>"},
             {"multi_step_mismatch_emits_block_with_step_count",
              "Stop hook must produce no stdout (hotfix-260517-6om); got: <zub-version-changelog>"},
             {"single_step_mismatch_emits_block",
              "Stop hook must produce no stdout (transport changed to spool, hotfix-260517-6om); "
              "got: <zub-version-changelog>"},
             {"step_count_floors_to_one_when_changelog_missing_new_entry",
              "version-change message must be in spool"},
             {"stop_hook_produces_no_stdout_on_mismatch",
              "Stop hook must produce empty stdout on mismatch (hotfix-260517-6om transport); got: "
              "<zub-version-changelog>"},
         }},
        {"spool_in_home",
         {
             {"block_reason_matches_reference_invariants", "version-change body must be in spool"},
             {"brox_message_lands_on_self_perch_spool",
              "/broxery/test-brox/spool.db (transport regression — hotfix-260517-6om)"},
             {"echo_commune_does_not_spawn_when_version_block_fires",
              "expected version-change message in spool (mismatch present + perch resolved + "
              "sentinel mismatched)"},
             {"multi_step_mismatch_emits_block_with_step_count",
              "version-change message must be in spool"},
             {"single_step_mismatch_emits_block", "version-change message must be in spool"},
             {"step_count_floors_to_one_when_changelog_missing_new_entry",
              "version-change message must be in spool"},
         }},
        {"enqueues_to_psyche",
         {{"echo_commune_does_not_spawn_when_version_block_fires",
           "expected version-change message in spool (mismatch present + perch resolved + sentinel "
           "mismatched)"}}},
        {"enqueues_twice",
         {{"step_count_floors_to_one_when_changelog_missing_new_entry",
           "exactly one version-change row expected"}}},
        {"step_count_not_floored",
         {{"step_count_floors_to_one_when_changelog_missing_new_entry",
           "step_count must floor to 1 (defect 1); got: "}}},
        {"step_count_zero_appended",
         {{"step_count_floors_to_one_when_changelog_missing_new_entry",
           "step_count must NEVER render 0 for a real transition; got: "}}},
        {"expands_plugin_root",
         {{"block_reason_matches_reference_invariants",
           R"(reason missing required substring: "<changelog_path>$ZERIRA_PLUGIN_ROOT/CHANGELOG.md</changelog_path>")"}}},
        {"unquoted_choices",
         {{"block_reason_matches_reference_invariants",
           R"(reason missing required substring: "\"Yes, full changelog\"")"}}},
        {"leaves_placeholder",
         {{"block_reason_matches_reference_invariants",
           R"(reason contains unsubstituted placeholder "{new_date}" — fmt::format template regression)"}}},
        {"uppercase_opening_tag",
         {
             {"block_reason_matches_reference_invariants",
              R"(reason missing required substring: "<zub-version-changelog>")"},
             {"brox_message_lands_on_self_perch_spool", "got: <ZUB-VERSION-CHANGELOG>"},
             {"echo_commune_does_not_spawn_when_version_block_fires",
              "got: <ZUB-VERSION-CHANGELOG>"},
             {"single_step_mismatch_emits_block", "got: <ZUB-VERSION-CHANGELOG>"},
         }},
        {"init_signoff_envelope",
         {{"brox_message_lands_on_self_perch_spool",
           R"(version-change body must not match INIT_SIGNOFF envelope shape: <EVENT TYPE="INIT_SIGNOFF">)"}}},
        {"announces_first_install",
         {{"first_install_silent_writes_sentinel",
           "first-install must not enqueue version-change rows"}}},
        {"no_sentinel_on_first_install",
         {{"first_install_silent_writes_sentinel",
           "sentinel must be created; perch dir exists? stderr="}}},
        {"announces_unchanged",
         {{"sentinel_equal_no_emit", "match must not enqueue a version-change row"}}},
        {"sentinel_respaced", {{"sentinel_equal_no_emit", "sentinel must be unchanged"}}},
        {"keeps_malformed_sentinel",
         {{"malformed_sentinel_treated_as_first_install",
           R"x(sentinel must be silently rewritten to current version; got: {"version":"$(echo pwned)"})x"}}},
        {"sentinel_keeps_garbage",
         {{"malformed_sentinel_treated_as_first_install",
           "rewritten sentinel must not retain garbage; got: "}}},
        {"ignores_echo_commune",
         {{"brox_echo_commune_guard_skips_emission", "guard must skip spool enqueue"}}},
        {"echo_commune_moves_sentinel",
         {{"brox_echo_commune_guard_skips_emission",
           "guard runs BEFORE mismatch check + sentinel write — sentinel must be unchanged"}}},
        {"ignores_stop_hook_active",
         {{"stop_hook_active_skips_emission",
           "stop_hook_active must short-circuit before spool enqueue (Pitfall 4)"}}},
        {"enqueues_without_session",
         {{"no_perch_skips_emission",
           "no-perch case must not create any version-change spool row (found one at "}}},
        {"more_done_after_announce",
         {{"echo_commune_does_not_spawn_when_version_block_fires",
           "/broxery/test-live-psyche/.more-done — version-block emission should have "
           "early-returned BEFORE spawn_echo_commune_if_live (REVIEW-FIX #2 broken)"}}},
        {"more_done_in_own_perch",
         {{"echo_commune_does_not_spawn_when_version_block_fires",
           "/broxery/test-live/.more-done — early-return on Emitted is broken"}}},
        {"refuses_rollback",
         {{"version_remind_rollback_round_trip",
           R"(sentinel rolled back to 1.10.9; got: {"version":"1.10.10"})"}}},
        {"pretty_sentinel_on_remind",
         {{"version_remind_rollback_round_trip",
           "sentinel rolled back to 1.10.9; got: {\n  \"version\": \"1.10.9\"\n}"}}},
        {"missing_arg_exits_0",
         {{"version_remind_missing_arg_exits_nonzero",
           "missing positional must exit non-zero (CLI11-emitted); got: "
           "ExitStatus(ExitStatus(0))"}}},
        {"missing_arg_silent",
         {{"version_remind_missing_arg_exits_nonzero", "CLI11 must emit usage / error to stderr"}}},
        {"non_semver_exits_2",
         {{"version_remind_non_semver_exits_1", "non-semver arg must exit 1; stderr="}}},
        {"non_semver_unexplained",
         {{"version_remind_non_semver_exits_1", "stderr must mention `semver`; got: "}}},
        {"non_semver_leaves_sentinel",
         {{"version_remind_non_semver_exits_1",
           "sentinel must not be written on validation failure"}}},
    };
    // The table is built once, on the first call, and lives until the program ends, so the
    // reference returned stays valid and later calls build nothing. Being local to the function,
    // it does not depend on the order in which other files' globals are initialised. When adding
    // rows, name a case once only: the report gathers all of a case's failures under one name, so
    // a repeated name would make the lists differ. Give a message piece some text, as an empty one
    // matches any report. A row with no failures also requires the suite itself to exit
    // successfully; every other row requires it not to.
    return table;
}

}  // namespace brox_test
