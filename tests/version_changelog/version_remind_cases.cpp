// `brox version-remind`: it sets the sentinel to the version given, older
// ones included, and refuses a missing or non-semver argument.

#include <fmt/core.h>

#include <optional>
#include <string>

#include "brox_invocation.h"
#include "cases.h"
#include "checks.h"
#include "course.h"
#include "fixtures.h"
#include "scene.h"
#include "text.h"

namespace version_changelog {

using namespace brox_test;

// Moves the sentinel backwards, from 1.10.10 to 1.10.9. Afterwards the installed version is again
// newer than the recorded one, the same state the emission cases start from.
VERSION_CHANGELOG_CASE(version_remind_rollback_round_trip) {
    Scene scene{std::string(kInstalledVersion)};
    write_sentinel(scene.root(), "1.10.10");

    const CapturedOutput output =
        run_version_remind(version_remind_command(scene.root(), {"1.10.9"}));

    check(output.status.success(), fmt::format("exit non-zero: {}", debug_form(output.status)));
    const auto sentinel = read_sentinel(scene.root());
    check(sentinel.has_value(), "sentinel must exist");
    // The key and both quotes are matched, so 1.10.90 would not pass for 1.10.9. The match also
    // fixes the compact form, with no space after the colon.
    check(contains(*sentinel, R"("version":"1.10.9")"),
          fmt::format("sentinel rolled back to 1.10.9; got: {}", *sentinel));
}

VERSION_CHANGELOG_CASE(version_remind_missing_arg_exits_nonzero) {
    Scene scene{std::nullopt};

    const CapturedOutput output = run_version_remind(version_remind_command(scene.root(), {}));
    const std::string err = decode_utf8_lossy(output.stderr_bytes);

    // Any failing status will do, since the argument parser picks the code; the non-semver case
    // below insists on exactly 1.
    check(!output.status.success(),
          fmt::format("missing positional must exit non-zero (CLI11-emitted); got: {}",
                      debug_form(output.status)));
    check(!err.empty(), "CLI11 must emit usage / error to stderr");
}

// Here an argument is present, so the refusal has to come from checking its value.
VERSION_CHANGELOG_CASE(version_remind_non_semver_exits_1) {
    Scene scene{std::nullopt};

    const CapturedOutput output =
        run_version_remind(version_remind_command(scene.root(), {"not-a-version"}));
    const std::string err = decode_utf8_lossy(output.stderr_bytes);

    check_eq(output.status.code_or_minus_one(), 1,
             fmt::format("non-semver arg must exit 1; stderr={}", err));
    // Lowered first, so that a spelling such as SemVer in the message also matches.
    check(contains(to_lower_full(err), "semver"),
          fmt::format("stderr must mention `semver`; got: {}", err));
    // The case writes no sentinel beforehand, so one found here would have come from the refused
    // run.
    check(!read_sentinel(scene.root()).has_value(),
          "sentinel must not be written on validation failure");
}

}  // namespace version_changelog
