#pragma once

#include <sqlite3.h>
#include <unistd.h>

#include <string>

#include "brox/environment.h"
#include "brox/hook_idle.h"
#include "brox/verdict_text.h"
#include "test_files.h"

namespace brox::test {

// What a Stop did, in the words version-status uses: the verdict, and how carrying it out went
// when that was not as decided ("pending" is an announcement, "pending/lock_taken" a Stop that
// left the transition to another).
inline std::string outcome(const HookResult& result) {
    std::string out(verdict_key(result.verdict));
    switch (result.carried) {
        case Carried::done:
            break;
        case Carried::lock_taken:
            out += "/lock_taken";
            break;
        case Carried::changed_meanwhile:
            out += "/changed_meanwhile";
            break;
        case Carried::failed:
            out += "/failed";
            break;
    }
    return out;
}

// A home that is also the plugin root, with the perch "test-brox" of session "test-session"
// and the six-entry changelog; the installed version is 1.10.10.
struct PendingHome {
    PendingHome() {
        env.zub_home = home.path();
        env.plugin_root = home.path();
        env.override_version = "1.10.10";
        write_perch(home.path(), "test-brox", "test-session", ::getpid());
        write_text(home / "CHANGELOG.md", kSixEntryChangelog);
    }

    std::string sentinel() const { return home / "last-seen-version.json"; }
    std::string spool(const std::string& id = "test-brox") const {
        return home / ("broxery/" + id + "/spool.db");
    }
    HookResult run(const std::string& session = "test-session", bool active = false) {
        return run_hook_idle(HookInput{session, active, {}, {}}, env, diagnostics);
    }

    // Number of version-change rows in a perch's spool; 0 without a spool.
    long long version_change_rows(const std::string& id = "test-brox") const {
        if (!exists(spool(id))) return 0;
        sqlite3* db = nullptr;
        sqlite3_open_v2(spool(id).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        long long count = -1;
        if (sqlite3_prepare_v2(db,
                               "SELECT COUNT(*) FROM messages "
                               "WHERE from_id = 'version-change' AND to_id = ?1",
                               -1, &statement, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(statement) == SQLITE_ROW) count = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return count;
    }

    test::TempDir home;
    Environment env;
    Diagnostics diagnostics;
};

}  // namespace brox::test
