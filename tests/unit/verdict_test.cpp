#include "brox/decision/verdict.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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

// Each verdict from the reads alone: judge() looks at no file, so a row needs no home.
TEST(verdict, judged_from_the_reads_alone) {
    const Perch perch{"p", "/h/broxery/p", PerchMode::other};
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reads reads;
        reads.installed = c.installed;
        if (!c.home_usable) reads.home_problem = HomeProblem{};
        reads.seen = c.seen;
        if (c.has_perch) reads.perch = perch;
        EXPECT_EQ(traits(judge(reads)).key, traits(c.verdict).key);
    }
}

// The table of verdicts: a notice exists exactly while the sentinel names an older version, and
// only the verdicts that record the installed version or announce write anything.
TEST(verdict, properties_of_each_verdict) {
    struct Case {
        Verdict verdict;
        const char* key;
        const char* word;
        bool notice;
        bool writes;
    };
    const Case cases[] = {
        {Verdict::guarded, "guarded", "guarded", false, false},
        {Verdict::off, "off", "off", false, false},
        {Verdict::unknown_version, "unknown_version", "unknown version", false, false},
        {Verdict::home_unusable, "home_unusable", "home unusable", false, false},
        {Verdict::unreadable, "unreadable", "unreadable", false, false},
        {Verdict::first_install, "first_install", "first install", false, true},
        {Verdict::up_to_date, "up_to_date", "up to date", false, false},
        {Verdict::downgrade, "downgrade", "downgrade", false, false},
        {Verdict::waiting, "waiting", "waiting", true, false},
        {Verdict::pending, "pending", "pending", true, true},
    };
    ASSERT_EQ(std::size(cases), kVerdicts.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const VerdictTraits& t = traits(c.verdict);
        EXPECT_EQ(t.key, c.key);
        EXPECT_EQ(t.word, c.word);
        EXPECT_EQ(t.notice, c.notice);
        EXPECT_EQ(t.writes, c.writes);
    }
}

}  // namespace
}  // namespace brox
