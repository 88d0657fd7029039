// hook-idle end to end on values that are easy to mishandle quietly: a perch id that would be
// SQL if it were pasted into a statement, a changelog date of the right shape that is not one,
// and a ZUB_HOME that is exported but empty.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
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

// Sends the Stop input of kSessionId, the session whose perch lay_pending_upgrade lays, so a test
// has to lay that perch before it calls this.
CapturedOutput run_stop(const Invocation& invocation) {
    return run_hook_idle(invocation, stop_input(kSessionId));
}

// The to_id of every version-change row in the spool at `path`, in order.
std::vector<std::string> version_change_recipients(const fs::path& path) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // SQLite can hand back a handle even when the open fails, so the handle gets its owner before
    // rc is looked at; sqlite3_close accepts null too.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
    std::vector<std::string> recipients;
    if (rc != SQLITE_OK) {
        // ADD_FAILURE rather than ASSERT, because gtest's fatal assertions return nothing and so
        // cannot be used in a function that returns a value.
        ADD_FAILURE() << "cannot open " << path;
        return recipients;
    }
    sqlite3_stmt* raw_statement = nullptr;
    if (sqlite3_prepare_v2(
            db.get(), "SELECT to_id FROM messages WHERE from_id = 'version-change' ORDER BY id", -1,
            &raw_statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot query " << path << ": " << sqlite3_errmsg(db.get());
        return recipients;
    }
    // Declared after db, so it is destroyed first: sqlite3_close refuses to close a connection
    // that still has a statement not finalized.
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw_statement,
                                                                         sqlite3_finalize);
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        // The byte count goes with the pointer, so the copy does not stop at a zero byte; the copy
        // is needed because SQLite's buffer lasts only until the next step.
        recipients.emplace_back(static_cast<const char*>(sqlite3_column_blob(statement.get(), 0)),
                                static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), 0)));
    }
    return recipients;
}

TEST(home_and_values, perch_id_with_quotes_separator_and_comment_is_the_recipient) {
    // Pasted between single quotes, this id would end the literal after "it", and its "--" would
    // turn the rest of the statement into a comment.
    const std::string perch_id = "it's \"a\"; -- perch";
    const Sandbox sandbox;
    const fs::path& home = sandbox.root();
    lay_pending_upgrade(home, perch_id);

    expect_quiet_success({run_stop(hook_idle_command(home, kNewVersion))});

    // Comparing whole vectors also demands exactly one row, so a second delivery fails as a
    // changed id does.
    EXPECT_EQ(version_change_recipients(spool_path(home, perch_id)),
              std::vector<std::string>{perch_id})
        << "the perch id did not reach the spool byte for byte";
    EXPECT_EQ(read_sentinel(home), sentinel_text(kNewVersion));
}

TEST(home_and_values, changelog_date_with_letters_renders_as_unknown) {
    const Sandbox sandbox;
    const fs::path& home = sandbox.root();
    lay_pending_upgrade(home);
    std::string changelog(kSixEntryChangelog);
    const std::string dated = "## [1.10.10] - 2026-05-16";
    // Fatal, since replace() throws when it is given npos as its position.
    ASSERT_NE(changelog.find(dated), std::string::npos);
    // The new date keeps the 4-2-2 shape with its dashes, so a check of length and dashes alone
    // would accept it.
    changelog.replace(changelog.find(dated), dated.size(), "## [1.10.10] - 20x4-ab-cd");
    write_file(home / "CHANGELOG.md", changelog);

    expect_quiet_success({run_stop(hook_idle_command(home, kNewVersion))});

    const std::string body = spool_latest_version_change_body(home, kPerchId).value_or("");
    EXPECT_NE(body.find("<new_date>unknown</new_date>"), std::string::npos)
        << "a date with letters was not rendered as unknown:\n"
        << body;
    // The old version's entry was not touched, so its date must still come through: one bad date
    // does not spoil the other.
    EXPECT_NE(body.find("<old_date>2026-05-15</old_date>"), std::string::npos) << body;
    EXPECT_EQ(body.find("20x4"), std::string::npos) << body;
}

TEST(home_and_values, empty_zub_home_means_home_dot_zub) {
    const Sandbox sandbox;
    const fs::path home = sandbox.root() / ".zub";
    fs::create_directory(home);
    lay_pending_upgrade(home);
    write_changelog(sandbox.root());  // the plugin root stays the sandbox

    Invocation invocation = hook_idle_command(sandbox.root(), kNewVersion);
    // Set after hook_idle_command has built the environment, so that the empty value is the one
    // that stands. HOME points into the sandbox, which keeps the fallback off the home of whoever
    // runs the test.
    invocation.set_env("ZUB_HOME", "");
    invocation.set_env("HOME", sandbox.root().string());
    expect_quiet_success({run_stop(invocation)});

    EXPECT_EQ(spool_version_change_count(home, kPerchId), 1)
        << "an empty ZUB_HOME did not lead to $HOME/.zub";
    EXPECT_EQ(read_sentinel(home), sentinel_text(kNewVersion));
}

}  // namespace
}  // namespace brox_test
