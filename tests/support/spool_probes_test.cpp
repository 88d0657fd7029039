/*
 * Builds small SQLite spools and checks what the probes report about them, including spools that
 * are missing, empty or not databases at all. make_spool creates the table and inserts the given
 * rows through its own connection, which it closes before a probe opens the file. Unusable spools
 * are made with write_perch, which creates the perch directory, and then write_file. tree lists
 * the sandbox to show that a probe has created nothing.
 */
#include "spool_probes.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <variant>

#include "fixtures.h"
#include "sandbox.h"
#include "test_helpers.h"

namespace brox_test {
namespace {

// A type of its own, so that Value can tell bytes to be stored as an SQLite blob from a
// std::string to be stored as text.
struct Blob {
    std::string bytes;
};
using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string, Blob>;

// Filled by position in braces; with the default for to_id, tests that do not care about the
// addressee give only three values.
struct Row {
    std::int64_t id;
    std::string from_id;
    Value body;
    std::string to_id = "test-brox";
};

// SQLITE_DONE is what stepping an INSERT ends with, while preparing and executing end with
// SQLITE_OK. A failed ASSERT leaves this function only; make_spool carries on.
void sqlite_ok(sqlite3* db, int rc) {
    ASSERT_TRUE(rc == SQLITE_OK || rc == SQLITE_DONE) << sqlite3_errmsg(db);
}

// A spool as the tool keeps it, with rows inserted in the order given.
void make_spool(const std::filesystem::path& home, std::string_view perch_id,
                const std::vector<Row>& rows) {
    const std::filesystem::path path = spool_path(home, perch_id);
    std::filesystem::create_directories(path.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The body column has no declared type, so SQLite stores each value as it was bound; in a TEXT
    // column the integer 42 would become the text "42" and the type tests would lose their point.
    // No index is created.
    sqlite_ok(db, sqlite3_exec(db,
                               "CREATE TABLE messages (id INTEGER PRIMARY KEY, from_id TEXT NOT "
                               "NULL, to_id TEXT, body, created TEXT)",
                               nullptr, nullptr, nullptr));
    for (const Row& row : rows) {
        sqlite3_stmt* insert = nullptr;
        sqlite_ok(db, sqlite3_prepare_v2(
                          db, "INSERT INTO messages (id, from_id, body, to_id) VALUES (?, ?, ?, ?)",
                          -1, &insert, nullptr));
        sqlite3_bind_int64(insert, 1, row.id);
        sqlite3_bind_text(insert, 2, row.from_id.data(), static_cast<int>(row.from_id.size()),
                          SQLITE_TRANSIENT);
        // Parameters are numbered by their place in the INSERT, so to_id is 4; number 3, the body,
        // is bound below according to the type it holds.
        sqlite3_bind_text(insert, 4, row.to_id.data(), static_cast<int>(row.to_id.size()),
                          SQLITE_TRANSIENT);
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::nullptr_t>) {
                    sqlite3_bind_null(insert, 3);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    sqlite3_bind_int64(insert, 3, v);
                } else if constexpr (std::is_same_v<T, double>) {
                    sqlite3_bind_double(insert, 3, v);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    // data() of an empty string is not null, so an empty body is stored as empty
                    // text; a null pointer would have stored NULL.
                    sqlite3_bind_text(insert, 3, v.data(), static_cast<int>(v.size()),
                                      SQLITE_TRANSIENT);
                } else {
                    sqlite3_bind_blob(insert, 3, v.bytes.data(), static_cast<int>(v.bytes.size()),
                                      SQLITE_TRANSIENT);
                }
            },
            row.body);
        sqlite_ok(db, sqlite3_step(insert));
        // Has to come before sqlite3_close, which would otherwise refuse to close the connection.
        sqlite3_finalize(insert);
    }
    sqlite3_close(db);
}

// Leaves out the root itself, so an untouched sandbox gives an empty list.
std::vector<std::filesystem::path> tree(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        paths.push_back(entry.path());
    }
    return paths;
}

TEST(spool_probes, missing_spool_gives_nothing_and_creates_nothing) {
    const Sandbox sandbox;
    EXPECT_EQ(spool_version_change_count(sandbox.root(), "test-brox"), 0);
    EXPECT_EQ(spool_latest_version_change_body(sandbox.root(), "test-brox"), std::nullopt);
    EXPECT_TRUE(tree(sandbox.root()).empty()) << "no broxery";

    write_perch(sandbox.root(), "test-brox");
    // The perch directory exists now but holds no spool.db, the case in which an unguarded open
    // would create one.
    const auto before = tree(sandbox.root());
    EXPECT_EQ(spool_version_change_count(sandbox.root(), "test-brox"), 0);
    EXPECT_EQ(spool_latest_version_change_body(sandbox.root(), "test-brox"), std::nullopt);
    EXPECT_EQ(tree(sandbox.root()), before) << "perch without spool";
}

TEST(spool_probes, only_rows_from_version_change_count) {
    const Sandbox sandbox;
    // The column uses SQLite's default binary comparison, so neither a difference in case nor a
    // trailing blank matches 'version-change'.
    make_spool(sandbox.root(), "test-brox",
               {{1, "echo-commune", std::string("hello")},
                {2, "Version-Change", std::string("case differs")},
                {3, "version-change ", std::string("trailing blank")}});
    EXPECT_EQ(spool_version_change_count(sandbox.root(), "test-brox"), 0);
    EXPECT_EQ(spool_latest_version_change_body(sandbox.root(), "test-brox"), std::nullopt);
}

TEST(spool_probes, latest_is_the_largest_id_whatever_the_insert_order) {
    const Sandbox sandbox;
    // Of the two matching rows, 9 is inserted first and 4 last, so going by insertion order would
    // return "older". Row 12 has the largest id but another sender, so it must not be picked.
    make_spool(sandbox.root(), "test-brox",
               {{9, "version-change", std::string("newer")},
                {4, "version-change", std::string("older")},
                {12, "other", std::string("not ours")}});
    EXPECT_EQ(spool_version_change_count(sandbox.root(), "test-brox"), 2);
    EXPECT_EQ(spool_latest_version_change_body(sandbox.root(), "test-brox"), "newer");
}

TEST(spool_probes, rows_to_the_perch_are_the_version_changes_addressed_to_it) {
    const Sandbox sandbox;
    EXPECT_EQ(spool_version_changes_to_perch(sandbox.root(), "test-brox"), 0) << "no spool";
    EXPECT_TRUE(tree(sandbox.root()).empty()) << "the probe created something";

    // Only row 1 passes both conditions. Row 2 fails on to_id alone, so it still adds to the count
    // that ignores the addressee: 1 against 2.
    make_spool(sandbox.root(), "test-brox",
               {{1, "version-change", std::string("ours"), "test-brox"},
                {2, "version-change", std::string("another perch's"), "test-brox-psyche"},
                {3, "echo-commune", std::string("not a version change"), "test-brox"}});
    EXPECT_EQ(spool_version_changes_to_perch(sandbox.root(), "test-brox"), 1);
    EXPECT_EQ(spool_version_change_count(sandbox.root(), "test-brox"), 2);

    write_perch(sandbox.root(), "garbage");
    write_file(spool_path(sandbox.root(), "garbage"),
               "this is not an SQLite database, just text long enough\n");
    // Here an unreadable spool gives nothing, so a test can tell it from a spool with no matching
    // rows, which gives 0.
    EXPECT_EQ(spool_version_changes_to_perch(sandbox.root(), "garbage"), std::nullopt);
}

TEST(spool_probes, newest_body_that_is_not_utf8_text_gives_nothing_without_falling_back) {
    // The first four are turned away by their storage type, the blob too although its bytes would
    // be valid text; the last is text and fails only the UTF-8 check.
    const Value newest_bodies[] = {nullptr, std::int64_t{42}, 1.5, Blob{"<new>1.10.10</new>"},
                                   std::string("bad \xff text")};
    for (const Value& newest : newest_bodies) {
        SCOPED_TRACE(newest.index());
        const Sandbox sandbox;
        // The older row has a usable body, so a probe that skipped the bad one would return "older
        // text" instead of nothing.
        make_spool(
            sandbox.root(), "test-brox",
            {{1, "version-change", std::string("older text")}, {2, "version-change", newest}});
        // Counting ignores the body, so both rows are found whatever the newest one holds.
        EXPECT_EQ(spool_version_change_count(sandbox.root(), "test-brox"), 2);
        EXPECT_EQ(spool_latest_version_change_body(sandbox.root(), "test-brox"), std::nullopt);
    }
}

TEST(spool_probes, bodies_come_back_byte_for_byte) {
    // Quotes, a dollar sign, a CRLF and a multi-byte character would show any escaping or newline
    // conversion. The empty body must come back as an empty string, not as nothing.
    const std::string bodies[] = {
        "<version-change>\n  <old>1.10.9</old>\n  <note say=\"it's $HOME & more\"/>\r\n"
        "\xe2\x80\x94 done\n</version-change>\n",
        "",
    };
    for (const std::string& body : bodies) {
        const Sandbox sandbox;
        make_spool(sandbox.root(), "test-brox", {{1, "version-change", body}});
        EXPECT_EQ(spool_latest_version_change_body(sandbox.root(), "test-brox"), body);
    }
}

TEST(spool_probes, spools_that_are_not_usable_give_nothing) {
    const Sandbox sandbox;
    write_perch(sandbox.root(), "garbage");
    const std::string garbage = "this is not an SQLite database, just text long enough\n";
    write_file(spool_path(sandbox.root(), "garbage"), garbage);
    EXPECT_EQ(spool_version_change_count(sandbox.root(), "garbage"), 0);
    EXPECT_EQ(spool_latest_version_change_body(sandbox.root(), "garbage"), std::nullopt);
    // The probes open the file for writing, so this checks that they left its bytes as they were.
    EXPECT_EQ(read_file(spool_path(sandbox.root(), "garbage")), garbage);

    write_perch(sandbox.root(), "empty");
    // SQLite accepts a zero-length file as an empty database, so opening works and it is the query
    // that fails, for want of a messages table.
    write_file(spool_path(sandbox.root(), "empty"), "");  // a database without tables
    EXPECT_EQ(spool_version_change_count(sandbox.root(), "empty"), 0);
    EXPECT_EQ(spool_latest_version_change_body(sandbox.root(), "empty"), std::nullopt);
}

TEST(spool_probes, integrity_is_ok_for_a_sound_spool_and_names_the_fault_otherwise) {
    const Sandbox sandbox;
    EXPECT_EQ(spool_integrity(sandbox.root(), "test-brox"), std::nullopt);
    EXPECT_TRUE(tree(sandbox.root()).empty()) << "the probe created something";

    make_spool(sandbox.root(), "test-brox", {{1, "version-change", std::string("body")}});
    EXPECT_EQ(spool_integrity(sandbox.root(), "test-brox"), "ok");

    write_perch(sandbox.root(), "garbage");
    write_file(spool_path(sandbox.root(), "garbage"),
               "this is not an SQLite database, just text long enough\n");
    const std::optional<std::string> verdict = spool_integrity(sandbox.root(), "garbage");
    // Ends the test when there is no verdict, since the next line dereferences it.
    ASSERT_TRUE(verdict.has_value());
    // The exact wording is SQLite's own, so the test asks only that it is not "ok".
    EXPECT_NE(*verdict, "ok");
}

}  // namespace
}  // namespace brox_test
