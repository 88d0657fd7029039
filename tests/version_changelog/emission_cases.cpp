// hook-idle runs that must announce an upgrade: one version-change row in
// the session perch's spool, nothing on stdout, the sentinel moved on.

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

namespace {

// A changelog without an entry for the installed version.
constexpr std::string_view kShortChangelog =
    "# Changelog\n\n## [1.10.9] - 2026-05-15\n\n- Entry for 1.10.9.\n";

}  // namespace

// The smallest upgrade, 1.10.9 to 1.10.10, checked from the exit status through the spool to the
// sentinel. Like the other cases, it reaches GoogleTest through its entry in the kCases table of
// main.cpp, so a new or renamed case needs that table changed too.
VERSION_CHANGELOG_CASE(single_step_mismatch_emits_block) {
    Scene scene{std::string(kInstalledVersion)};
    lay_pending_upgrade(scene.root(), kPerchId, "1.10.9");

    const CapturedOutput output = run_hook_idle_in(scene.root(), kSessionInput);
    const std::string out = decode_utf8_lossy(output.stdout_bytes);

    check(output.status.success(), fmt::format("exit non-zero: {}", debug_form(output.status)));
    check(is_trimmed_empty(out),
          fmt::format("Stop hook must produce no stdout (transport changed to spool, "
                      "hotfix-260517-6om); got: {}",
                      out));
    const auto body = spool_latest_version_change_body(scene.root(), kPerchId);
    // This has to come before the content checks: their failure messages are formatted before
    // check is called, so *body is read even when the expected text is present.
    check(body.has_value(), "version-change message must be in spool");
    check(contains(*body, "<zub-version-changelog>"), fmt::format("got: {}", *body));
    // Old and new are matched with their tags, so swapped versions fail although both numbers
    // would still appear in the body.
    check(contains(*body, "<old>1.10.9</old>"), fmt::format("got: {}", *body));
    check(contains(*body, "<new>1.10.10</new>"), fmt::format("got: {}", *body));
    check(contains(*body, "<step_count>1</step_count>"), fmt::format("got: {}", *body));
    const auto sentinel = read_sentinel(scene.root());
    check(sentinel.has_value(), "sentinel must still exist");
    // The sentinel laid above names 1.10.9, which does not contain 1.10.10, so an untouched
    // sentinel cannot pass.
    check(contains(*sentinel, "1.10.10"),
          fmt::format("sentinel must be rewritten to NEW version; got: {}", *sentinel));
}

// Covers an upgrade that skips releases. From 1.10.5 to 1.10.10 the steps are 1.10.6, 1.10.7,
// 1.10.8, 1.10.9 and 1.10.10: five, with the old version itself left out of the count.
VERSION_CHANGELOG_CASE(multi_step_mismatch_emits_block_with_step_count) {
    Scene scene{std::string(kInstalledVersion)};
    lay_pending_upgrade(scene.root(), kPerchId, "1.10.5");

    const CapturedOutput output = run_hook_idle_in(scene.root(), kSessionInput);
    const std::string out = decode_utf8_lossy(output.stdout_bytes);

    check(output.status.success(), fmt::format("exit non-zero: {}", debug_form(output.status)));
    check(is_trimmed_empty(out),
          fmt::format("Stop hook must produce no stdout (hotfix-260517-6om); got: {}", out));
    const auto body = spool_latest_version_change_body(scene.root(), kPerchId);
    check(body.has_value(), "version-change message must be in spool");
    // The closing tag makes the match exact, so a count such as 50 would not be taken for 5.
    check(contains(*body, "<step_count>5</step_count>"),
          fmt::format("expected step_count=5; got: {}", *body));
}

// The versions differ but the changelog cannot explain the difference. The announcement must still
// go out and must count at least one step.
VERSION_CHANGELOG_CASE(step_count_floors_to_one_when_changelog_missing_new_entry) {
    Scene scene{std::string(kInstalledVersion)};
    write_perch(scene.root(), kPerchId);
    // The fixtures are laid one by one because this case needs its own changelog. It lists 1.10.9
    // and nothing newer, so counting the entries above the sentinel's version would give 0.
    write_file(scene.root() / "CHANGELOG.md", kShortChangelog);
    write_sentinel(scene.root(), "1.10.9");

    const CapturedOutput output = run_hook_idle_in(scene.root(), kSessionInput);

    check(output.status.success(), fmt::format("exit non-zero: {}", debug_form(output.status)));
    const auto body = spool_latest_version_change_body(scene.root(), kPerchId);
    check(body.has_value(), "version-change message must be in spool");
    check(contains(*body, "<step_count>1</step_count>"),
          fmt::format("step_count must floor to 1 (defect 1); got: {}", *body));
    // The check above proves that a count of 1 is present; this one also rejects a body that
    // carries a zero count beside it.
    check(!contains(*body, "<step_count>0</step_count>"),
          fmt::format("step_count must NEVER render 0 for a real transition; got: {}", *body));
    // The body probe returns just the latest row, so a duplicate announcement would show up only
    // in the count.
    check_eq(spool_version_change_count(scene.root(), kPerchId), 1,
             "exactly one version-change row expected");
}

VERSION_CHANGELOG_CASE(stop_hook_produces_no_stdout_on_mismatch) {
    Scene scene{std::string(kInstalledVersion)};
    lay_pending_upgrade(scene.root(), kPerchId, "1.10.9");

    const CapturedOutput output = run_hook_idle_in(scene.root(), kSessionInput);

    // Silence alone would also be met by a hook that did nothing. The sentinel check that follows
    // closes that gap: the text must have moved from 1.10.9 to 1.10.10, which shows that the
    // upgrade was handled.
    check_quiet_stop(output,
                     "Stop hook must produce empty stdout on mismatch (hotfix-260517-6om "
                     "transport); got: ");
    const std::string sentinel = take(read_sentinel(scene.root()));
    check(contains(sentinel, "1.10.10"), R"(assertion failed: sentinel.contains("1.10.10"))");
}

// Pins down where the message lands: in spool.db directly under the perch's own directory, with
// the body then read back through the probe.
VERSION_CHANGELOG_CASE(brox_message_lands_on_self_perch_spool) {
    Scene scene{std::string(kInstalledVersion)};
    lay_pending_upgrade(scene.root(), kPerchId, "1.10.9");

    const CapturedOutput output = run_hook_idle_in(scene.root(), kSessionInput);

    BROX_ASSERT(output.status.success());
    // Built here rather than through the probes, so a probe that looks in
    // the wrong place cannot hide a spool in the wrong place.
    const std::filesystem::path spool = scene.root() / "broxery" / kPerchId / "spool.db";
    // Tested before the probe reads the spool, so that a database in the wrong place is reported
    // with the expected path and not just as a missing message.
    check(entry_exists(spool),
          fmt::format("spool DB must exist at {} (transport regression — hotfix-260517-6om)",
                      spool.string()));
    const auto body = spool_latest_version_change_body(scene.root(), kPerchId);
    check(body.has_value(), "version-change message must be in spool");
    check(contains(*body, "<zub-version-changelog>"), fmt::format("got: {}", *body));
    check(contains(*body, "<old>1.10.9</old>"), fmt::format("got: {}", *body));
    check(contains(*body, "<new>1.10.10</new>"), fmt::format("got: {}", *body));
    // The body is lowered first, so the pattern must be written in lower case. A body holding
    // <EVENT type="INIT_SIGNOFF" would be caught as well. The pattern stops after the type
    // attribute, so further attributes make no difference.
    check(!contains(ascii_lower(*body), R"(<event type="init_signoff")"),
          fmt::format("version-change body must not match INIT_SIGNOFF envelope shape: {}", *body));
}

}  // namespace version_changelog
