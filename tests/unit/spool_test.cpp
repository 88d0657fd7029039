#include "brox/spool/spool.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brox/spool/spool_inspection.h"
#include "brox/spool/spool_schema.h"
#include "brox/words/problem_text.h"
#include "fixtures.h"
#include "sandbox.h"

namespace brox {
namespace {

// Runs `sql` on the database and returns each row's columns as text.
std::vector<std::vector<std::string>> query(const std::string& path, const char* sql) {
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db.get(), sql, -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db.get());
    std::vector<std::vector<std::string>> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const unsigned char* text = sqlite3_column_text(statement, i);
            row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rows;
}

// Runs `sql` on a database of another program's making, in the default rollback journal mode.
void build_foreign(const std::string& path, const char* sql) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
    ASSERT_EQ(sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db.get());
}

std::filesystem::perms mode_of(const std::string& path) {
    return std::filesystem::status(path).permissions();
}

constexpr auto kPrivate = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

TEST(spool, enqueue_creates_the_spool_and_appends_rows) {
    brox_test::Sandbox dir;
    const std::string path = spool_path(dir.root());
    const std::string tricky =
        "line 1\n\"quoted\" $ZERIRA_PLUGIN_ROOT <tag> '); DROP TABLE messages; --";
    enqueue_message(path, "version-change", "test-brox", "first");
    enqueue_message(path, "someone-else", "test-brox", tricky);

    auto rows =
        query(path, "SELECT id, from_id, to_id, body, created_at FROM messages ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "1");
    EXPECT_EQ(rows[0][1], "version-change");
    EXPECT_EQ(rows[0][2], "test-brox");
    EXPECT_EQ(rows[0][3], "first");
    EXPECT_EQ(rows[1][0], "2");
    EXPECT_EQ(rows[1][3], tricky);
    // ISO 8601 UTC with milliseconds, e.g. 2026-05-17T07:00:00.000Z.
    EXPECT_EQ(rows[0][4].size(), 24u) << rows[0][4];
    EXPECT_EQ(rows[0][4][10], 'T');
    EXPECT_EQ(rows[0][4].back(), 'Z');

    EXPECT_EQ(query(path, "PRAGMA journal_mode")[0][0], "wal");
    // Messages are private to the user, whatever the umask: the database and its WAL files.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        ASSERT_TRUE(brox_test::entry_exists(path + suffix)) << suffix;
        EXPECT_EQ(mode_of(path + suffix), kPrivate) << suffix;
    }
    // The newest row of a sender is found through the index, not by a scan.
    auto plan = query(path,
                      "EXPLAIN QUERY PLAN SELECT body FROM messages "
                      "WHERE from_id = 'version-change' ORDER BY id DESC LIMIT 1");
    ASSERT_EQ(plan.size(), 1u);  // one search step, and no separate sort for ORDER BY
    EXPECT_NE(plan[0].back().find("USING INDEX messages_from_id_id (from_id=?)"), std::string::npos)
        << plan[0].back();
    auto columns =
        query(path, "SELECT name, type, \"notnull\", pk FROM pragma_table_info('messages')");
    std::vector<std::vector<std::string>> expected = {{"id", "INTEGER", "0", "1"},
                                                      {"from_id", "TEXT", "1", "0"},
                                                      {"to_id", "TEXT", "1", "0"},
                                                      {"body", "TEXT", "1", "0"},
                                                      {"created_at", "TEXT", "1", "0"}};
    EXPECT_EQ(columns, expected);
}

TEST(spool, a_file_that_is_not_a_database_is_left_untouched) {
    brox_test::Sandbox dir;
    const std::string path = spool_path(dir.root());
    const std::string garbage = "this is not an SQLite database, but someone's data\n";
    brox_test::write_file(path, garbage);
    try {
        enqueue_message(path, "version-change", "test-brox", "body");
        FAIL() << "enqueue into a non-database succeeded";
    } catch (const SpoolError& e) {
        EXPECT_EQ(e.problem().kind, SpoolProblem::Kind::not_a_database);
        EXPECT_EQ(e.problem().path, path);
    }
    EXPECT_EQ(brox_test::read_file(path), garbage);
    EXPECT_FALSE(brox_test::entry_exists(path + "-wal"));
}

// A spool that another program created keeps its journal mode and its schema: brox adds its
// row to a table that can take it, creates the table where there is none, and otherwise leaves
// the file's bytes and its neighbourhood exactly as they were.
TEST(spool, a_database_of_another_program_keeps_its_journal_mode_and_schema) {
    struct Case {
        const char* name;
        const char* schema;
        // Why the spool is refused, and the columns its messages table lacks; nothing: the row
        // goes in.
        std::optional<SpoolProblem::Kind> refusal;
        const char* missing_columns;
        const char* indexes;  // the indexes on messages afterwards
    };
    const Case cases[] = {
        {"a table without brox's columns",
         "CREATE TABLE messages(id INTEGER PRIMARY KEY, from_id TEXT, payload TEXT);"
         "INSERT INTO messages(from_id, payload) VALUES ('x', 'y')",
         SpoolProblem::Kind::foreign_table, "to_id, body, created_at", ""},
        {"a table with brox's columns and more",
         "CREATE TABLE messages(id INTEGER PRIMARY KEY, from_id TEXT, to_id TEXT, body TEXT, "
         "created_at TEXT, read INTEGER DEFAULT 0)",
         std::nullopt, "", ""},
        {"other tables and no messages table", "CREATE TABLE notes(text TEXT)",
         SpoolProblem::Kind::foreign_database, "", ""},
        // Pages, but nothing in them: nobody's data, so brox may set it up (a Stop killed
        // before its first commit leaves the like).
        {"a database with nothing in it", "CREATE TABLE t(x); DROP TABLE t", std::nullopt, "",
         "messages_from_id_id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        brox_test::Sandbox dir;
        const std::string path = spool_path(dir.root());
        build_foreign(path, c.schema);
        const std::optional<std::string> before = brox_test::read_file(path);

        if (c.refusal) {
            try {
                enqueue_message(path, "version-change", "test-brox", "body");
                ADD_FAILURE() << "enqueue into a foreign table succeeded";
            } catch (const SpoolError& e) {
                EXPECT_EQ(e.problem().kind, *c.refusal);
                EXPECT_EQ(e.problem().path, path);
                EXPECT_EQ(e.problem().detail, c.missing_columns);
            }
            EXPECT_EQ(brox_test::read_file(path), before) << "the file's bytes changed";
        } else {
            enqueue_message(path, "version-change", "test-brox", "body");
            EXPECT_EQ(query(path, "SELECT body FROM messages WHERE from_id = 'version-change'"),
                      (std::vector<std::vector<std::string>>{{"body"}}));
        }
        EXPECT_EQ(query(path, "PRAGMA journal_mode")[0][0], "delete");
        for (const char* sibling : {"-wal", "-shm", "-journal"}) {
            EXPECT_FALSE(brox_test::entry_exists(path + sibling)) << sibling;
        }
        const auto indexes = query(path,
                                   "SELECT group_concat(name) FROM sqlite_master "
                                   "WHERE type = 'index' AND tbl_name = 'messages'");
        EXPECT_EQ(indexes[0][0], *c.indexes != '\0' ? c.indexes : "NULL");
    }
}

TEST(spool, a_symlink_in_the_spools_place_is_not_followed) {
    brox_test::Sandbox dir;
    const std::string path = spool_path(dir.root());
    const std::string target = dir / "elsewhere.db";
    build_foreign(target, "CREATE TABLE notes(text TEXT)");
    const std::optional<std::string> before = brox_test::read_file(target);
    std::filesystem::create_symlink(target, path);
    try {
        enqueue_message(path, "version-change", "test-brox", "body");
        FAIL() << "enqueue through a symlink succeeded";
    } catch (const SpoolError& e) {
        EXPECT_EQ(e.problem().kind, SpoolProblem::Kind::symlink);
        EXPECT_EQ(e.problem().path, path);
    }
    EXPECT_EQ(brox_test::read_file(target), before);
    EXPECT_TRUE(std::filesystem::is_symlink(path));
}

// A spool path lstat cannot examine is no missing spool that the Stop would create: the
// inspection says it is unreadable, with the error and, where there is one, the remedy.
TEST(spool, a_path_that_cannot_be_examined_is_unreadable_not_missing) {
    brox_test::Sandbox dir;
    brox_test::write_file(dir / "a-file", "");
    struct Case {
        const char* name;
        std::string path;
        std::string problem;  // empty: nothing stands in the way
    };
    const std::string below_a_file = spool_path(dir / "a-file");
    const std::string too_long = spool_path(dir / std::string(300, 'x'));
    const Case cases[] = {
        {"missing", spool_path(dir.root()), ""},
        {"a component that is a file", below_a_file,
         "spool " + below_a_file + " cannot be examined (Not a directory); " + below_a_file +
             " or a directory above it is not what brox expects: move it aside"},
        {"a name too long", too_long,
         "spool " + too_long + " cannot be examined (File name too long)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpoolInspection inspection = inspect_spool(c.path);
        EXPECT_EQ(spool_state_key(inspection.state), c.problem.empty() ? "missing" : "unreadable");
        EXPECT_EQ(spool_problem_text(inspection.problem), c.problem);
    }
}

TEST(spool, missing_perch_directory_is_an_error) {
    brox_test::Sandbox dir;
    EXPECT_THROW(enqueue_message(spool_path(dir / "gone"), "version-change", "gone", "body"),
                 std::runtime_error);
    EXPECT_FALSE(brox_test::entry_exists(dir / "gone"));
}

}  // namespace
}  // namespace brox
