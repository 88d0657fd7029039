// Which candidates a file's convention takes: each row the candidates of a file, as the reader
// counts them (level, list marker, words before the version), and what is decided.

#include "brox/changelog/convention.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brox {
namespace {

// Checks how a tally of version candidates settles on one convention and what that convention then
// accepts. Each test adds its candidates to a ConventionTally, asks it for the convention of
// headings or of lines, and checks the place, the shape and what takes() answers. Headings carry
// marker 0 and a level from 1; lines carry level 0 and their list marker. Expected shapes come
// from the same tally's shape_of, so no row spells one out.
struct Candidate {
    int level;
    char marker;
    const char* prefix;
};

TEST(convention, of_headings) {
    struct Case {
        const char* name;
        std::vector<Candidate> candidates;
        Convention::Place place;
        const char* taken_prefix;  // the shape taken, by its words
        std::vector<int> deep_levels;
    };
    // Shapes compete by count: two "rails " headings, letter case aside, beat one bare heading,
    // while a tie at 1 to 1 or 2 to 2 goes to the bare shape. Two headings at level 4 win over one
    // at level 1, but one at level 4 loses to two at level 2.
    const Case cases[] = {
        {"bare versions",
         {{2, 0, ""}, {2, 0, ""}, {2, 0, "rails "}},
         Convention::Place::headings,
         "",
         {}},
        {"words two share and that outnumber the bare ones",
         {{2, 0, "rails "}, {2, 0, "Rails "}, {2, 0, ""}},
         Convention::Place::headings,
         "rails ",
         {}},
        {"words one heading has",
         {{2, 0, "rails "}, {2, 0, ""}},
         Convention::Place::headings,
         "",
         {}},
        {"words as many as the bare ones",
         {{2, 0, "a "}, {2, 0, "a "}, {2, 0, ""}, {2, 0, ""}},
         Convention::Place::headings,
         "",
         {}},
        {"a deep level that holds the most",
         {{1, 0, ""}, {4, 0, ""}, {4, 0, ""}},
         Convention::Place::headings,
         "",
         {4}},
        {"a deep level that holds fewer",
         {{4, 0, ""}, {2, 0, ""}, {2, 0, ""}},
         Convention::Place::headings,
         "",
         {}},
        {"only a deep level, beside more headings elsewhere",
         {{5, 0, "a "}, {5, 0, "a "}, {2, 0, "b "}, {2, 0, "b "}, {2, 0, "b "}},
         Convention::Place::headings,
         "b ",
         {}},
        {"words of a lone heading", {{2, 0, "rails "}}, Convention::Place::none, "", {}},
        {"no candidate", {}, Convention::Place::none, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConventionTally tally;
        for (const Candidate& candidate : c.candidates) {
            tally.add(candidate.level, candidate.marker, candidate.prefix);
        }
        const Convention convention = tally.of_headings();
        EXPECT_EQ(convention.place, c.place);
        if (c.place == Convention::Place::none) continue;
        EXPECT_EQ(convention.shape, tally.shape_of(0, c.taken_prefix));
        // Compared both ways, so a deep level marked without being expected fails too.
        for (int level = 4; level <= kDeepestLevel; ++level) {
            const bool deep =
                std::find(c.deep_levels.begin(), c.deep_levels.end(), level) != c.deep_levels.end();
            EXPECT_EQ(convention.deep_levels[static_cast<std::size_t>(level)], deep) << level;
        }
        // Holds even for the row whose candidates sit only at levels 1 and 4.
        EXPECT_TRUE(convention.takes(2, convention.shape));
        // Binds only rows without deep levels, where level 5 must be refused.
        EXPECT_FALSE(convention.takes(5, convention.shape) && c.deep_levels.empty());
    }
    EXPECT_EQ(ConventionTally().of_headings().place, Convention::Place::none);
    EXPECT_TRUE(Convention::usual().takes(3, kBareShape));
    EXPECT_FALSE(Convention::usual().takes(4, kBareShape));
}

TEST(convention, of_lines) {
    // A version at the start of one line may be a chance: lines hold releases when two share a
    // shape.
    ConventionTally one;
    one.add(0, '-', "");
    EXPECT_EQ(one.of_lines().place, Convention::Place::none);

    // The '*' between the two '-' lines does not break their count: '-' wins 2 to 1. The marker is
    // part of the shape, so '*' is refused though its words are the same.
    ConventionTally two;
    two.add(0, '-', "");
    two.add(0, '*', "");
    two.add(0, '-', "");
    const Convention lines = two.of_lines();
    EXPECT_EQ(lines.place, Convention::Place::lines);
    EXPECT_EQ(lines.shape, two.shape_of('-', ""));
    EXPECT_TRUE(lines.takes(0, two.shape_of('-', "")));
    EXPECT_FALSE(lines.takes(0, two.shape_of('*', "")));
}

}  // namespace
}  // namespace brox
