// The announced block against its hard invariants (pieces that must be
// there, template slots that must not survive), then against the reference
// file kept in the source tree. The reference only informs: a missing or
// different file prints a note and never fails the case.

#include <fmt/core.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "cases.h"
#include "checks.h"
#include "course.h"
#include "scene.h"
#include "spool_probes.h"
#include "text.h"

namespace version_changelog {

using namespace brox_test;

namespace {

constexpr std::string_view kRequiredPieces[] = {
    "<zub-version-changelog>",
    "</zub-version-changelog>",
    "<old>1.10.9</old>",
    "<new>1.10.10</new>",
    "<step_count>1</step_count>",
    "<changelog_path>$ZERIRA_PLUGIN_ROOT/CHANGELOG.md</changelog_path>",
    R"("Yes, full changelog")",
    R"("Yes, highlights only")",
    R"("Skip")",
    "read $ZERIRA_PLUGIN_ROOT/CHANGELOG.md",
};

constexpr std::string_view kTemplateSlots[] = {
    "{old}", "{new}", "{step_count}", "{old_date}", "{new_date}",
};

// Relative to the working directory: ctest runs the suite from the
// repository root.
constexpr std::string_view kReferencePath = "tests/fixtures/version_changelog_block_reference.txt";

constexpr std::string_view kRegenerateHint =
    "build/default/tests/unit/brox_unit_tests --gtest_also_run_disabled_tests "
    "--gtest_filter=version_changelog.DISABLED_print_canonical_block_reason_for_reference";

// The file's text, or nothing when it cannot be read or is not valid UTF-8.
std::optional<std::string> read_utf8_file(std::string_view path) {
    std::ifstream in{std::string(path), std::ios::binary};
    if (!in) return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    // Lossy decoding changes exactly the invalid sequences.
    if (decode_utf8_lossy(bytes) != bytes) return std::nullopt;
    return bytes;
}

void note_reference_difference(std::string_view body) {
    const std::optional<std::string> reference = read_utf8_file(kReferencePath);
    if (!reference) {
        fmt::print(stderr, "NOTE: reference file at {} missing. Regenerate via `{}`.\n",
                   kReferencePath, kRegenerateHint);
    } else if (trim_unicode_whitespace(*reference) != trim_unicode_whitespace(body)) {
        fmt::print(stderr,
                   "NOTE: reference file at {} differs from live output. Regenerate via `{}`.\n",
                   kReferencePath, kRegenerateHint);
    }
}

}  // namespace

VERSION_CHANGELOG_CASE(block_reason_matches_reference_invariants) {
    Scene scene{std::string(kInstalledVersion)};
    lay_pending_upgrade(scene.root(), "reference-perch", "1.10.9");

    const CapturedOutput output = run_hook_idle_in(scene.root(), kSessionInput);
    const std::string out = decode_utf8_lossy(output.stdout_bytes);
    const std::string err = decode_utf8_lossy(output.stderr_bytes);

    check(output.status.success(),
          fmt::format("brox exited non-zero: {} stderr={}", debug_form(output.status), err));
    check(is_trimmed_empty(out),
          fmt::format("Stop hook must produce no stdout (hotfix-260517-6om); got: {}", out));
    const auto body = spool_latest_version_change_body(scene.root(), "reference-perch");
    check(body.has_value(), "version-change body must be in spool");
    for (const std::string_view piece : kRequiredPieces) {
        check(contains(*body, piece),
              fmt::format("reason missing required substring: {}\nfull reason:\n{}",
                          debug_form(piece), *body));
    }
    for (const std::string_view slot : kTemplateSlots) {
        check(!contains(*body, slot),
              fmt::format("reason contains unsubstituted placeholder {} — fmt::format template "
                          "regression\nfull reason:\n{}",
                          debug_form(slot), *body));
    }
    note_reference_difference(*body);
}

}  // namespace version_changelog
