// version-status against the built brox, where the report must take the environment exactly as
// a Stop does: the installed version from ZUB_OVERRIDE_PKG_VERSION (not the built-in one, which
// every other test's override happens to equal), and each guard variable as it is set.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "brox_invocation.h"
#include "fixtures.h"
#include "pending_upgrade.h"
#include "sandbox.h"
#include "spool_probes.h"

namespace brox_test {
namespace {

namespace fs = std::filesystem;

// The status run comes before the Stop because the Stop consumes the pending upgrade: it moves the
// sentinel from 1.10.5 to 1.10.8. Both runs get the same home and the same override, so the block
// printed first can be compared byte for byte with the row the Stop writes afterwards.
TEST(status_report, the_block_under_an_override_is_the_row_the_stop_then_enqueues) {
    constexpr std::string_view kOverride = "1.10.8";  // not the built-in 1.10.10
    const Sandbox sandbox;
    const fs::path& home = sandbox.root();
    lay_pending_upgrade(home);
    write_sentinel(home, "1.10.5");

    const CapturedOutput shown = run_and_capture(
        version_status_command(home, kOverride, {"--session", std::string(kSessionId), "--block"}),
        "");
    EXPECT_EQ(shown.status.code(), 0) << debug_form(shown.status);
    EXPECT_EQ(shown.stderr_bytes, "");
    EXPECT_NE(shown.stdout_bytes.find("1.10.8"), std::string::npos) << shown.stdout_bytes;

    expect_quiet_success(
        {run_hook_idle(hook_idle_command(home, kOverride), stop_input(kSessionId))});
    // The command ends its output with a newline that the stored body lacks, hence the one added
    // here. A missing row becomes "(no row)", so the comparison fails with a readable text instead
    // of an access to an empty optional.
    EXPECT_EQ(shown.stdout_bytes,
              spool_latest_version_change_body(home, kPerchId).value_or("(no row)") + "\n");
    EXPECT_EQ(read_sentinel(home), sentinel_text(kOverride));
}

TEST(status_report, json_guards_report_each_variable_for_itself) {
    struct Row {
        std::vector<EnvEdit> edits;
        bool echo_commune;
        bool notice_off;
    };
    // The two guards treat an empty value differently: BROX_ECHO_COMMUNE counts as on once it is
    // set, even to "", while ZUB_NO_VERSION_NOTICE set to "" stays off. The last row sets both, to
    // show that neither hides the other.
    const Row rows[] = {
        {{{"BROX_ECHO_COMMUNE", ""}}, true, false},
        {{{"ZUB_NO_VERSION_NOTICE", "1"}}, false, true},
        {{{"ZUB_NO_VERSION_NOTICE", ""}}, false, false},
        {{{"BROX_ECHO_COMMUNE", "1"}, {"ZUB_NO_VERSION_NOTICE", "1"}}, true, true},
    };
    const Sandbox sandbox;
    lay_pending_upgrade(sandbox.root());
    for (const Row& row : rows) {
        // Built anew for each row, so that the edits of one row do not carry over into the next.
        Invocation status = version_status_command(sandbox.root(), kNewVersion, {"--json"});
        std::string set;
        for (const EnvEdit& edit : row.edits) {
            status.env_edits.push_back(edit);
            set += edit.name + "=\"" + edit.value.value_or("") + "\" ";
        }
        SCOPED_TRACE(set);

        const CapturedOutput run = run_and_capture(status, "");

        // An assertion rather than an expectation, since the output of a failed run need not be
        // JSON and parse would throw on it.
        ASSERT_EQ(run.status.code(), 0) << debug_form(run.status) << run.stderr_bytes;
        const auto report = nlohmann::json::parse(run.stdout_bytes);
        EXPECT_EQ(report["guards"]["BROX_ECHO_COMMUNE"], row.echo_commune);
        EXPECT_EQ(report["guards"]["ZUB_NO_VERSION_NOTICE"], row.notice_off);
    }
}

}  // namespace
}  // namespace brox_test
