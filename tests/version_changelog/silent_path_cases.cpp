// hook-idle runs that must say nothing about versions: a first install, an
// unchanged version and a malformed sentinel.

#include <fmt/core.h>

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

// The perch and changelog are present but no sentinel is written, so there is no old version to
// compare with. The hook must record the current version without announcing it, which gives the
// next upgrade a starting point.
VERSION_CHANGELOG_CASE(first_install_silent_writes_sentinel) {
    Scene scene{std::string(kInstalledVersion)};
    lay_perch_and_changelog(scene.root(), kPerchId);

    const CapturedOutput output = run_hook_idle_in(scene.root(), kSessionInput);
    const std::string out = decode_utf8_lossy(output.stdout_bytes);
    const std::string err = decode_utf8_lossy(output.stderr_bytes);

    // stderr and stdout are decoded before the first check so that a failure can show what the
    // hook printed.
    check(output.status.success(), fmt::format("exit non-zero: {} stderr={} stdout={}",
                                               debug_form(output.status), err, out));
    check(is_trimmed_empty(out),
          fmt::format("first-install must produce empty stdout (hotfix-260517-6om); "
                      "got stdout: {} stderr: {}",
                      out, err));
    // Empty stdout is not enough, because announcements travel through the spool; a row there
    // would break the silence unseen.
    check_eq(spool_version_change_count(scene.root(), kPerchId), 0,
             "first-install must not enqueue version-change rows");
    // The case lays no sentinel itself, so finding one shows that the run created it.
    const auto sentinel = read_sentinel(scene.root());
    check(sentinel.has_value(),
          fmt::format("sentinel must be created; perch dir exists? stderr={} stdout={}", err, out));
    check(contains(*sentinel, "1.10.10"),
          fmt::format("sentinel must contain current version; got: {}", *sentinel));
}

// Installed and recorded version are both 1.10.10, so there is nothing to announce and no reason
// for the sentinel's text to change.
VERSION_CHANGELOG_CASE(sentinel_equal_no_emit) {
    Scene scene{std::string(kInstalledVersion)};
    lay_perch_and_changelog(scene.root(), kPerchId);
    write_sentinel(scene.root(), "1.10.10");
    // Read back from disk instead of being spelled out, so the comparison does not depend on how
    // write_sentinel formats the file.
    const std::string before = take(read_sentinel(scene.root()));

    const CapturedOutput output = run_hook_idle_in(scene.root(), kSessionInput);

    check_silent_stop(scene.root(), output, before,
                      {.no_stdout = "match must produce no stdout (hotfix-260517-6om); got: ",
                       .no_row = "match must not enqueue a version-change row",
                       .sentinel_kept = "sentinel must be unchanged"});
}

// Two scenes, each with its own lock hold, sandbox and guard; the first is
// torn down completely before the second takes the lock.
VERSION_CHANGELOG_CASE(malformed_sentinel_treated_as_first_install) {
    // One row per kind of damage, with the messages kept beside the text so that a failure tells
    // which of the scenes broke. The views point at string literals, which outlive the loop.
    struct Malformed {
        std::string_view sentinel;
        std::string_view no_stdout;
        std::string_view no_row;
        std::string_view garbage;  // must not be left in the rewritten sentinel; empty: unchecked
    };
    // The first text is valid JSON whose version value is not a version; the second does not parse
    // as JSON at all. Both must end the same way, although they fail at different stages of
    // reading.
    const Malformed scenes[] = {
        {"{\"version\":\"$(echo pwned)\"}",
         "malformed sentinel must NOT trigger stdout (hotfix-260517-6om); got: ",
         "malformed sentinel must not enqueue a version-change row", "$(echo pwned)"},
        {"not-json-at-all-just-garbage",
         "malformed JSON sentinel must NOT trigger stdout (hotfix-260517-6om); got: ",
         "malformed JSON sentinel must not enqueue a version-change row", ""},
    };
    for (const Malformed& malformed : scenes) {
        Scene scene{std::string(kInstalledVersion)};
        lay_perch_and_changelog(scene.root(), kPerchId);
        // write_sentinel takes a version, so damaged content has to go through the variant that is
        // given the text itself.
        write_sentinel_text(scene.root(), malformed.sentinel);

        const CapturedOutput output = run_hook_idle_in(scene.root(), kSessionInput);

        // check_silent_stop would not fit here, since it demands an unchanged sentinel and this
        // case demands a rewritten one. Its first two checks are therefore made separately.
        check_quiet_stop(output, malformed.no_stdout);
        check_eq(spool_version_change_count(scene.root(), kPerchId), 0, malformed.no_row);
        const auto sentinel = read_sentinel(scene.root());
        check(sentinel.has_value(), "sentinel must be rewritten");
        // Neither damaged text contains 1.10.10, so a match can only come from the rewrite.
        check(contains(*sentinel, "1.10.10"),
              fmt::format("sentinel must be silently rewritten to current version; got: {}",
                          *sentinel));
        // An empty string counts as part of any text, so without this condition the negated check
        // would fail for a row that names no garbage.
        if (!malformed.garbage.empty()) {
            check(!contains(*sentinel, malformed.garbage),
                  fmt::format("rewritten sentinel must not retain garbage; got: {}", *sentinel));
        }
    }
}

}  // namespace version_changelog
