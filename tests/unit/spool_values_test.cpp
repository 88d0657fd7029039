// Values reach the spool as bound parameters, never as SQL text: a perch id, sender or body
// holding quotes, a statement separator or a comment arrives byte for byte.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "brox/spool/spool.h"
#include "sandbox.h"

namespace brox {
namespace {

struct Stored {
    std::string from_id;
    std::string to_id;
    std::string body;
};

// Queries the database through its own read-only SQLite connection, so the check sees what is
// stored rather than what brox's code reports. Ordering by id lets the test find its messages by
// position.
std::vector<Stored> stored_rows(const std::string& path) {
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Owns the handle even after a failed open, since SQLite usually hands one back then too.
    // Declared before the statement so that it is destroyed after it: sqlite3_close refuses to
    // close a connection with an unfinalized statement.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
    sqlite3_stmt* raw_statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db.get(), "SELECT from_id, to_id, body FROM messages ORDER BY id",
                                 -1, &raw_statement, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db.get());
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw_statement,
                                                                         sqlite3_finalize);
    // Takes the length from SQLite instead of stopping at a NUL, so the comparison covers every
    // stored byte.
    auto column = [&](int i) {
        return std::string(static_cast<const char*>(sqlite3_column_blob(statement.get(), i)),
                           static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), i)));
    };
    std::vector<Stored> rows;
    // An error ends the loop just as the last row does; the caller's row count then exposes the
    // shortfall.
    while (sqlite3_step(statement.get()) == SQLITE_ROW)
        rows.push_back({column(0), column(1), column(2)});
    return rows;
}

TEST(spool_values, quotes_separators_and_comments_arrive_byte_for_byte) {
    struct Case {
        const char* name;
        std::string from_id;
        std::string to_id;
        std::string body;
    };
    // Pasted into a quoted literal, x'); DELETE FROM messages; --" would close the string and the
    // statement, delete the rows already stored and comment out the rest.
    const Case cases[] = {
        {"single quote in the perch id", "version-change", "it's-a-perch", "body"},
        {"double quote in the perch id", "version-change", "a \"quoted\" perch", "body"},
        {"separator and comment in the perch id", "version-change", "perch; -- DROP TABLE messages",
         "body"},
        {"all of them in the perch id", "version-change", "x'); DELETE FROM messages; --\"",
         "body"},
        {"all of them in the sender", "o'brien\"; --", "test-brox", "body"},
        {"all of them in the body", "version-change", "test-brox",
         "it's \"here\"; -- not a comment\n'); DROP TABLE messages; --"},
    };
    for (const Case& c : cases) {
        // A new directory for each case keeps the expected count at exactly three.
        brox_test::Sandbox dir;
        const std::string path = spool_path(dir.root());
        // A row before and after: a value that escaped into the SQL could change either.
        enqueue_message(path, "before", "neighbour", "first");
        try {
            enqueue_message(path, c.from_id, c.to_id, c.body);
        } catch (const std::exception& e) {
            // Records the failure without ending the test, so later cases still run.
            ADD_FAILURE() << c.name << ": the enqueue failed: " << e.what();
            continue;
        }
        enqueue_message(path, "after", "neighbour", "last");
        const std::vector<Stored> rows = stored_rows(path);
        // Fatal, because the lines below index up to rows[2].
        ASSERT_EQ(rows.size(), 3u) << c.name;
        EXPECT_EQ(rows[1].from_id, c.from_id) << c.name;
        EXPECT_EQ(rows[1].to_id, c.to_id) << c.name;
        EXPECT_EQ(rows[1].body, c.body) << c.name;
        EXPECT_EQ(rows[0].body, "first") << c.name;
        EXPECT_EQ(rows[2].body, "last") << c.name;
    }
}

}  // namespace
}  // namespace brox
