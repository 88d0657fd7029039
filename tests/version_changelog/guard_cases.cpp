// The guards of hook-idle. Every case lays the same pending upgrade as the
// emission cases (sentinel 1.10.9, installed 1.10.10), so silence can only
// come from the guard; the last case proves the hook stops after it
// announces, before echo commune.

#include <fmt/core.h>

#include <filesystem>
#include <string>

#include "cases.h"
#include "checks.h"
#include "course.h"
#include "fixtures.h"
#include "scene.h"
#include "spool_probes.h"
#include "text.h"

namespace version_changelog {

using namespace brox_test;

// With BROX_ECHO_COMMUNE set to 1 the hook must leave the pending upgrade untouched: no output, no
// row, and the sentinel still at 1.10.9, which leaves the upgrade pending for a later run.
VERSION_CHANGELOG_CASE(brox_echo_commune_guard_skips_emission) {
    Scene scene{std::string(kInstalledVersion)};
    lay_pending_upgrade(scene.root(), kPerchId, "1.10.9");
    // Taken after the fixtures are laid and before the hook runs. The whole text is kept, so the
    // later comparison notices any changed byte and not just a different version.
    const std::string before = take(read_sentinel(scene.root()));

    // The input is the same kSessionInput that leads to an announcement in the emission cases,
    // which leaves the environment variable as the difference under test.
    const CapturedOutput output =
        run_hook_idle_in(scene.root(), kSessionInput, {EnvEdit{"BROX_ECHO_COMMUNE", "1"}});

    check_silent_stop(
        scene.root(), output, before,
        {.no_stdout = "guard must produce no stdout; got: ",
         .no_row = "guard must skip spool enqueue",
         .sentinel_kept =
             "guard runs BEFORE mismatch check + sentinel write — sentinel must be unchanged"});
}

// A version mismatch without a perch to announce it to. The sentinel must stay at the old version,
// since moving it on would use up the upgrade with nobody told.
VERSION_CHANGELOG_CASE(no_perch_skips_emission) {
    Scene scene{std::string(kInstalledVersion)};
    // Changelog and sentinel are written separately because lay_pending_upgrade takes a perch id
    // and would lay a perch too.
    write_changelog(scene.root());
    write_sentinel(scene.root(), "1.10.9");
    const std::string before = take(read_sentinel(scene.root()));

    // An empty object, so the hook gets no session_id from stdin either.
    const CapturedOutput output = run_hook_idle_in(scene.root(), "{}");

    check_quiet_stop(output, "no-perch must produce no stdout; got: ");
    // There is no expected perch to probe, so every directory found under broxery is checked. If
    // broxery is absent the list is empty and the loop passes, which is a valid outcome here.
    for (const std::filesystem::path& dir : perch_directories(scene.root())) {
        const std::string perch_id = decode_utf8_lossy(dir.filename().string());
        check_eq(spool_version_change_count(scene.root(), perch_id), 0,
                 fmt::format("no-perch case must not create any version-change spool row "
                             "(found one at {})",
                             dir.string()));
    }
    const std::string after = take(read_sentinel(scene.root()));
    check_eq(before, after, "sentinel must be unchanged when perch absent");
}

VERSION_CHANGELOG_CASE(stop_hook_active_skips_emission) {
    Scene scene{std::string(kInstalledVersion)};
    lay_pending_upgrade(scene.root(), kPerchId, "1.10.9");
    const std::string before = take(read_sentinel(scene.root()));

    // The session_id matches kSessionInput, so stop_hook_active is the only thing that sets this
    // input apart from one that announces.
    const CapturedOutput output =
        run_hook_idle_in(scene.root(), R"({"session_id":"test-session","stop_hook_active":true})");

    check_silent_stop(
        scene.root(), output, before,
        {.no_stdout = "stop_hook_active must produce no stdout; got: ",
         .no_row = "stop_hook_active must short-circuit before spool enqueue (Pitfall 4)",
         .sentinel_kept = "sentinel must be unchanged"});
}

// Checks the order inside the hook: once the version change is announced, the run must end before
// echo commune starts. The .more-done marker serves as the evidence, and it must be absent.
VERSION_CHANGELOG_CASE(echo_commune_does_not_spawn_when_version_block_fires) {
    Scene scene{std::string(kInstalledVersion)};
    const std::string perch_id = "test-live";
    // The perch is laid together with its psyche because a missing marker says something only if
    // this perch could have led to echo commune.
    write_perch_with_psyche(scene.root(), perch_id);
    write_changelog(scene.root());
    write_sentinel(scene.root(), "1.10.9");

    const CapturedOutput output =
        run_hook_idle_in(scene.root(), R"({"session_id":"test-session-live"})");
    const std::string out = decode_utf8_lossy(output.stdout_bytes);

    check(output.status.success(), fmt::format("exit non-zero: {}", debug_form(output.status)));
    check(is_trimmed_empty(out),
          fmt::format("Stop hook must produce no stdout (hotfix-260517-6om); got: {}", out));
    // The announcement is proved first. Otherwise a hook that had stopped at an earlier guard
    // would also leave no marker, and the checks below would pass for the wrong reason.
    const auto body = spool_latest_version_change_body(scene.root(), perch_id);
    check(body.has_value(),
          "expected version-change message in spool (mismatch present + perch resolved + "
          "sentinel mismatched)");
    check(contains(*body, "<zub-version-changelog>"), fmt::format("got: {}", *body));
    // For the perch test-live this gives broxery/test-live-psyche/.more-done. The path is built
    // directly, so the check also works when that directory does not exist.
    const std::filesystem::path psyche_marker =
        scene.root() / "broxery" / (perch_id + "-psyche") / ".more-done";
    check(!entry_exists(psyche_marker),
          fmt::format(".more-done was created at {} — version-block emission should have "
                      "early-returned BEFORE spawn_echo_commune_if_live (REVIEW-FIX #2 broken)",
                      psyche_marker.string()));
    // The sweep catches a marker left in some other perch directory, which the single path above
    // would miss.
    for (const std::filesystem::path& dir : perch_directories(scene.root())) {
        const std::filesystem::path marker = dir / ".more-done";
        check(!entry_exists(marker),
              fmt::format(".more-done found at {} — early-return on Emitted is broken",
                          marker.string()));
    }
    // Stopping early must not skip the sentinel update, or the same upgrade would still look
    // pending at the next Stop.
    const auto sentinel = read_sentinel(scene.root());
    check(sentinel.has_value(), "sentinel must exist");
    check(contains(*sentinel, "1.10.10"),
          fmt::format("sentinel must be rewritten to NEW version on the mismatch path; got: {}",
                      *sentinel));
}

}  // namespace version_changelog
