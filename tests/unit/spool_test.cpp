#include "brox/spool.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "test_files.h"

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

TEST(spool, enqueue_creates_the_spool_and_appends_rows) {
    test::TempDir dir;
    const std::string path = spool_path(dir.path());
    const std::string tricky = "line 1\n\"quoted\" $ZERIRA_PLUGIN_ROOT <tag> '); DROP TABLE messages; --";
    enqueue_message(path, "version-change", "test-brox", "first");
    enqueue_message(path, "someone-else", "test-brox", tricky);

    auto rows = query(path, "SELECT id, from_id, to_id, body, created_at FROM messages ORDER BY id");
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
    // The newest row of a sender is found through the index, not by a scan.
    auto plan = query(path,
                      "EXPLAIN QUERY PLAN SELECT body FROM messages "
                      "WHERE from_id = 'version-change' ORDER BY id DESC LIMIT 1");
    ASSERT_EQ(plan.size(), 1u);  // one search step, and no separate sort for ORDER BY
    EXPECT_NE(plan[0].back().find("USING INDEX messages_from_id_id (from_id=?)"),
              std::string::npos) << plan[0].back();
    auto columns = query(path, "SELECT name, type, \"notnull\", pk FROM pragma_table_info('messages')");
    std::vector<std::vector<std::string>> expected = {{"id", "INTEGER", "0", "1"},
                                                      {"from_id", "TEXT", "1", "0"},
                                                      {"to_id", "TEXT", "1", "0"},
                                                      {"body", "TEXT", "1", "0"},
                                                      {"created_at", "TEXT", "1", "0"}};
    EXPECT_EQ(columns, expected);
}

TEST(spool, a_file_that_is_not_a_database_is_left_untouched) {
    test::TempDir dir;
    const std::string path = spool_path(dir.path());
    const std::string garbage = "this is not an SQLite database, but someone's data\n";
    test::write_text(path, garbage);
    try {
        enqueue_message(path, "version-change", "test-brox", "body");
        FAIL() << "enqueue into a non-database succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("not a database"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_EQ(test::read_text(path), garbage);
    EXPECT_FALSE(test::exists(path + "-wal"));
}

TEST(spool, missing_perch_directory_is_an_error) {
    test::TempDir dir;
    EXPECT_THROW(enqueue_message(spool_path(dir / "gone"), "version-change", "gone", "body"),
                 std::runtime_error);
    EXPECT_FALSE(test::exists(dir / "gone"));
}

}  // namespace
}  // namespace brox
