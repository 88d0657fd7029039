#include "brox/decision/verdict.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "brox/decision/decision.h"

namespace brox {
namespace {

Version v(std::string_view text) {
    return *Version::parse(text);
}

Sentinel sentinel(ReadStatus status, std::optional<std::string_view> version = std::nullopt,
                  bool linked = false) {
    Sentinel seen;
    seen.file.status = status;
    seen.linked = linked;
    if (version) {
        seen.version = v(*version);
    } else if (status == ReadStatus::ok) {
        seen.defect = SentinelDefect{};
    }
    return seen;
}

// Reads as a Stop makes them, one set or more for each verdict judge() gives.
struct JudgedRow {
    const char* name;
    Reads reads;
    Verdict verdict;
};

std::vector<JudgedRow> judged_rows() {
    struct Case {
        const char* name;
        std::optional<Version> installed;
        bool home_usable;
        Sentinel seen;
        bool has_perch;
        Verdict verdict;
    };
    const Case cases[] = {
        {"the installed version unknown comes first", std::nullopt, false,
         sentinel(ReadStatus::ok, "1.0.0"), true, Verdict::unknown_version},
        {"then a home that cannot serve", v("2.0.0"), false, sentinel(ReadStatus::absent), true,
         Verdict::home_unusable},
        {"a sentinel that cannot be read", v("2.0.0"), true, sentinel(ReadStatus::failed), true,
         Verdict::unreadable},
        {"no sentinel", v("2.0.0"), true, sentinel(ReadStatus::absent), true,
         Verdict::first_install},
        {"a sentinel that is none", v("2.0.0"), true, sentinel(ReadStatus::ok), true,
         Verdict::first_install},
        {"a link to no sentinel is never replaced", v("2.0.0"), true,
         sentinel(ReadStatus::absent, std::nullopt, true), true, Verdict::unreadable},
        {"a link to a file that is no sentinel", v("2.0.0"), true,
         sentinel(ReadStatus::ok, std::nullopt, true), true, Verdict::unreadable},
        {"the installed version", v("2.0.0"), true, sentinel(ReadStatus::ok, "2.0.0"), true,
         Verdict::up_to_date},
        {"build metadata aside", v("2.0.0+b"), true, sentinel(ReadStatus::ok, "2.0.0+a"), true,
         Verdict::up_to_date},
        {"a newer version", v("2.0.0"), true, sentinel(ReadStatus::ok, "2.0.1"), true,
         Verdict::downgrade},
        {"an older version and no perch", v("2.0.0"), true, sentinel(ReadStatus::ok, "1.9.9"),
         false, Verdict::waiting},
        {"an older version and the session's perch", v("2.0.0"), true,
         sentinel(ReadStatus::ok, "2.0.0-rc.1"), true, Verdict::pending},
        {"a link to an older sentinel is read through", v("2.0.0"), true,
         sentinel(ReadStatus::ok, "1.0.0", true), true, Verdict::pending},
    };
    const Perch perch{"p", "/h/broxery/p", PerchMode::other};
    std::vector<JudgedRow> rows;
    for (const Case& c : cases) {
        Reads reads;
        reads.installed = c.installed;
        if (!c.home_usable) reads.home_problem = HomeProblem{};
        reads.seen = c.seen;
        if (c.has_perch) reads.perch = perch;
        rows.push_back({c.name, std::move(reads), c.verdict});
    }
    return rows;
}

// Each verdict from the reads alone: judge() looks at no file, so a row needs no home. The rows
// reach every verdict but the two that stand above the reads (a guard, the opt-out).
TEST(verdict, judged_from_the_reads_alone) {
    std::set<std::string_view> reached;
    for (const JudgedRow& row : judged_rows()) {
        SCOPED_TRACE(row.name);
        const Verdict judged = judge(row.reads);
        EXPECT_EQ(traits(judged).key, traits(row.verdict).key);
        reached.insert(traits(judged).key);
    }
    for (const VerdictTraits& t : kVerdicts) {
        const bool above_the_reads = t.verdict == Verdict::guarded || t.verdict == Verdict::off;
        EXPECT_EQ(reached.contains(t.key), !above_the_reads) << t.key;
    }
}

// What the table says of each verdict's notice, held against judge(): a notice exists exactly
// while the sentinel names an older version than the installed one.
TEST(verdict, a_notice_exists_exactly_while_the_sentinel_names_an_older_version) {
    for (const JudgedRow& row : judged_rows()) {
        SCOPED_TRACE(row.name);
        const Reads& reads = row.reads;
        const bool older = reads.installed && reads.seen.version &&
                           compare_precedence(*reads.seen.version, *reads.installed) < 0;
        EXPECT_EQ(traits(judge(reads)).notice, older);
    }
}

// One name per verdict: its key in the JSON is the word version-status's first line starts
// with, blanks written as underscores, and no two verdicts share one.
TEST(verdict, one_name_per_verdict) {
    std::set<std::string_view> keys;
    for (const VerdictTraits& t : kVerdicts) {
        std::string word(t.word);
        std::replace(word.begin(), word.end(), ' ', '_');
        EXPECT_EQ(t.key, word);
        EXPECT_TRUE(keys.insert(t.key).second) << t.key << " names two verdicts";
    }
}

}  // namespace
}  // namespace brox
