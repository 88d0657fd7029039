// Every limit brox keeps is documented with its number, in the README's "Limits" and the man
// page's LIMITS: a limit changed in the code and not in the docs fails here.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "brox/changelog/changelog_file.h"
#include "brox/decision/status_report.h"
#include "brox/home/environment.h"
#include "brox/home/hook_input.h"
#include "brox/home/json_members.h"
#include "brox/home/perch.h"
#include "brox/home/sentinel.h"
#include "brox/home/stop_record.h"
#include "brox/notes/release_highlights.h"
#include "brox/spool/spool.h"
#include "brox/sys/sys.h"
#include "brox/words/status_text.h"
#include "fixtures.h"
#include "sandbox.h"

namespace brox {
namespace {

// The text between `heading` and the next heading of the same kind.
std::string section(const std::string& text, std::string_view heading, std::string_view next) {
    const std::size_t start = text.find(heading);
    if (start == std::string::npos) return {};
    return text.substr(start, text.find(next, start + heading.size()) - start);
}

struct Limit {
    const char* readme_row;  // how the README's Limits row begins
    const char* man_entry;   // how the man page's LIMITS entry begins
    std::string value;
};

// A size as the messages and the docs name it: in MiB or KiB when it is a whole number of them.
TEST(documented_limits, sizes_are_named_as_people_write_them) {
    const struct {
        std::size_t bytes;
        const char* named;
    } cases[] = {
        {0, "0 bytes"},        {1, "1 byte"},          {2, "2 bytes"},
        {1023, "1023 bytes"},  {1024, "1 KiB"},        {1536, "1536 bytes"},
        {64 * 1024, "64 KiB"}, {1024 * 1024, "1 MiB"}, {1025 * 1024, "1025 KiB"},
    };
    for (const auto& c : cases) EXPECT_EQ(byte_size(c.bytes), c.named) << c.bytes;
}

TEST(documented_limits, the_readme_and_the_man_page_give_each_limit_of_the_code) {
    const std::string root = BROX_PROJECT_ROOT;
    const std::string readme = brox_test::read_file(root + "/README.md").value_or("");
    const std::string man = brox_test::read_file(root + "/docs/brox.1.in").value_or("");
    const std::string readme_limits = section(readme, "\n## Limits\n", "\n## ");
    const std::string man_limits = section(man, "\n.SH LIMITS\n", "\n.SH ");
    ASSERT_FALSE(readme_limits.empty()) << "README.md has no section \"## Limits\"";
    ASSERT_FALSE(man_limits.empty()) << "docs/brox.1.in has no section LIMITS";

    const Limit limits[] = {
        {"| the hook input on standard input |", "The hook input;", byte_size(kMaxHookInputBytes)},
        {"| the sentinel `last-seen-version.json` |", "The sentinel;",
         byte_size(kMaxSentinelBytes)},
        {"| a perch record `info.json` |", "A perch record;", byte_size(kMaxPerchRecordBytes)},
        {"| the changelog `$ZERIRA_PLUGIN_ROOT/CHANGELOG.md` |", "The changelog;",
         byte_size(kMaxChangelogBytes)},
        {"| JSON nesting (hook input, sentinel, perch record) |", "JSON nesting",
         fmt::format("{} levels", kMaxJsonDepth)},
        {"| the wait for a spool another process holds locked |", "The wait for a spool",
         fmt::format("{} s", kSpoolWaitMilliseconds / 1000)},
    };
    for (const Limit& limit : limits) {
        SCOPED_TRACE(limit.readme_row);
        const std::size_t row = readme_limits.find(limit.readme_row);
        ASSERT_NE(row, std::string::npos) << "no such row in the README's Limits";
        const std::string rest =
            readme_limits.substr(row + std::string_view(limit.readme_row).size());
        EXPECT_TRUE(rest.starts_with(" " + limit.value + " |"))
            << "the README gives " << rest.substr(0, rest.find('\n')) << ", the code "
            << limit.value;
        EXPECT_NE(man_limits.find(".B " + limit.value + "\n" + limit.man_entry), std::string::npos)
            << "the man page's LIMITS has no \".B " << limit.value << "\" before \""
            << limit.man_entry << "\"";
    }

    // The record of the last Stop, where each document describes the file.
    const std::string record = "at most " + byte_size(kMaxWrittenStopRecordBytes);
    EXPECT_NE(readme.find("`<home>/last-stop.json` (0600, " + record + ")"), std::string::npos)
        << "the README's last-stop.json row does not say " << record;
    EXPECT_NE(man.find("at most\n" + byte_size(kMaxWrittenStopRecordBytes) + ": one JSON object"),
              std::string::npos)
        << "the man page's last-stop.json entry does not say " << record;
}

// Every variable brox reads has its row in the README's table of who sets what, starting with
// who sets it, and its entry in the man page's ENVIRONMENT.
TEST(documented_limits, the_readme_and_the_man_page_name_each_variable_brox_reads) {
    const std::string root = BROX_PROJECT_ROOT;
    const std::string readme = brox_test::read_file(root + "/README.md").value_or("");
    const std::string man = brox_test::read_file(root + "/docs/brox.1.in").value_or("");
    const std::string readme_table =
        section(readme, "\n## Configuration: who sets what, and where\n", "\n## ");
    const std::string man_environment = section(man, "\n.SH ENVIRONMENT\n", "\n.SH ");
    ASSERT_FALSE(readme_table.empty());
    ASSERT_FALSE(man_environment.empty());
    for (const EnvironmentVariable& variable : kEnvironmentVariables) {
        SCOPED_TRACE(variable.name);
        EXPECT_NE(readme_table.find(fmt::format("\n| `{}` | {}", variable.name, variable.set_by)),
                  std::string::npos)
            << "the README's table has no row for it that says it is set by " << variable.set_by;
        EXPECT_NE(man_environment.find(fmt::format(".TP\n.B {}\n", variable.name)),
                  std::string::npos);
    }
}

// The man page lists, under version-notes --highlights, every title of each kind the highlights
// read, so that what is kept is documented where a user looks.
TEST(documented_limits, the_man_page_lists_the_titles_the_highlights_read) {
    const std::string man =
        brox_test::read_file(std::string(BROX_PROJECT_ROOT) + "/docs/brox.1.in").value_or("");
    const std::string titles = section(man, "The titles of each kind:\n", "\n.RE\n");
    ASSERT_FALSE(titles.empty());
    for (const TitleWords& row : kTitleWords) {
        SCOPED_TRACE(row.words);
        const std::string entry =
            section(titles, fmt::format(".TP\n.B {}\n", section_kind_name(row.kind)), "\n.TP\n");
        ASSERT_FALSE(entry.empty()) << "no entry for " << section_kind_name(row.kind);
        const std::string listed = entry.substr(entry.find('\n', entry.find(".B ")) + 1);
        bool found = false;
        for (std::size_t at = 0; at != std::string::npos && !found;) {
            const std::size_t end = listed.find_first_of(",.", at);
            std::string word = listed.substr(at, end - at);
            while (!word.empty() && (word.front() == ' ' || word.front() == '\n')) word.erase(0, 1);
            found = word == row.words;
            at = end == std::string::npos ? end : end + 1;
        }
        EXPECT_TRUE(found) << "the man page does not list it under its kind";
    }
}

// The man page's JSON REPORT names every key of version-status --json, in the order the report
// gives them.
TEST(documented_limits, the_man_page_lists_the_keys_of_the_json_report_in_order) {
    const std::string man =
        brox_test::read_file(std::string(BROX_PROJECT_ROOT) + "/docs/brox.1.in").value_or("");
    const std::string keys = section(man, "\n.SH JSON REPORT\n", "\n.SH ");
    std::vector<std::string> documented;
    for (std::size_t at = keys.find("\n.TP\n"); at != std::string::npos;
         at = keys.find("\n.TP\n", at + 1)) {
        std::string line = keys.substr(at + 5, keys.find('\n', at + 5) - at - 5);
        // ".B verdict", or ".BR session \", \" perch" for two keys in one entry.
        for (std::size_t quote; (quote = line.find('"')) != std::string::npos;) {
            line.replace(quote, line.find('"', quote + 1) - quote + 1, "");
        }
        std::size_t word = line.find(' ');
        while (word != std::string::npos) {
            const std::size_t end = line.find(' ', word + 1);
            const std::string key = line.substr(word + 1, end - word - 1);
            if (!key.empty()) documented.push_back(key);
            word = end;
        }
    }

    brox_test::Sandbox home;
    Environment env;
    env.zub_home = home.root().string();
    const nlohmann::ordered_json report =
        nlohmann::ordered_json::parse(render_status_json(build_status(env, std::nullopt)));
    std::vector<std::string> given;
    for (const auto& item : report.items()) given.push_back(item.key());
    EXPECT_EQ(documented, given);
}

}  // namespace
}  // namespace brox
