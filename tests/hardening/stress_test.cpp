// Many Stops at once against one home with a pending upgrade: the lock
// beside the sentinel must let exactly one of them announce.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brox_invocation.h"
#include "fixtures.h"
#include "pending_upgrade.h"
#include "sandbox.h"
#include "spool_probes.h"

namespace brox_test {
namespace {

constexpr int kProcesses = 32;

// Starts one hook-idle per input, each held at its stdin until all are
// started, then releases them together and collects every run.
std::vector<CapturedOutput> run_together(const std::filesystem::path& home,
                                         const std::vector<std::string>& inputs) {
    const Invocation invocation = hook_idle_command(home, kNewVersion);
    std::vector<StartedChild> children;
    children.reserve(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) children.push_back(start_child(invocation));
    for (std::size_t i = 0; i < inputs.size(); ++i) children[i].release(inputs[i]);
    std::vector<CapturedOutput> runs;
    for (StartedChild& child : children) runs.push_back(child.finish());
    return runs;
}

// Rows over all perches, with every spool that exists sound.
std::int64_t version_change_rows(const std::filesystem::path& home,
                                 const std::vector<std::string>& perch_ids) {
    std::int64_t rows = 0;
    for (const std::string& id : perch_ids) {
        const std::optional<std::string> integrity = spool_integrity(home, id);
        EXPECT_TRUE(!integrity || *integrity == "ok") << id << ": " << *integrity;
        rows += spool_version_change_count(home, id);
    }
    return rows;
}

TEST(stress, thirty_two_stops_of_one_session_announce_once) {
    const Sandbox sandbox;
    lay_pending_upgrade(sandbox.root());

    const auto runs =
        run_together(sandbox.root(), std::vector<std::string>(kProcesses, stop_input(kSessionId)));

    expect_quiet_success(runs);
    EXPECT_EQ(version_change_rows(sandbox.root(), {std::string(kPerchId)}), 1);
    EXPECT_EQ(read_sentinel(sandbox.root()), sentinel_text(kNewVersion));
}

TEST(stress, thirty_two_sessions_with_their_own_perches_announce_once_in_all) {
    const Sandbox sandbox;
    lay_pending_upgrade(sandbox.root());
    std::vector<std::string> perch_ids{std::string(kPerchId)};  // laid above, never used
    std::vector<std::string> inputs;
    for (int i = 0; i < kProcesses; ++i) {
        perch_ids.push_back(fmt::format("perch-{:02}", i));
        const std::string session = fmt::format("session-{:02}", i);
        write_perch_for_session(sandbox.root(), perch_ids.back(), session);
        inputs.push_back(stop_input(session));
    }

    const auto runs = run_together(sandbox.root(), inputs);

    expect_quiet_success(runs);
    EXPECT_EQ(version_change_rows(sandbox.root(), perch_ids), 1);
    EXPECT_EQ(read_sentinel(sandbox.root()), sentinel_text(kNewVersion));
}

}  // namespace
}  // namespace brox_test
