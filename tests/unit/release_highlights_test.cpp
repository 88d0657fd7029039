// A release's body taken apart into its sections, the kinds their titles name, and the
// highlights: the title forms people and changelog tools write, the lines that look like
// titles and are not, and bodies of any bytes, large ones included.

#include "brox/notes/release_highlights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "brox/words/notes_text.h"

namespace brox {
namespace {

// Where each line of a text starts, to number the lines of a large body in one pass.
class LineStarts {
  public:
    // Finds each line's start in one pass. CR LF counts as a single end, taken at its LF:
    // "a\r\nb\rc" gives the starts 0, 3 and 5.
    explicit LineStarts(std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            // A CR ends a line by itself unless an LF follows. The size is compared first, so a CR
            // in the last byte does not lead to a read past the end.
            const bool line_end =
                text[i] == '\n' ||
                (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
            // An end in the very last byte starts no further line, so "a\n" has one line and not
            // two.
            if (line_end && i + 1 < text.size()) starts_.push_back(i + 1);
        }
    }
    // The number of the line that starts at `offset`, or 0 if none does.
    std::size_t line_at(std::size_t offset) const {
        auto it = std::lower_bound(starts_.begin(), starts_.end(), offset);
        return it != starts_.end() && *it == offset
                   ? static_cast<std::size_t>(it - starts_.begin()) + 1
                   : 0;
    }

  private:
    std::vector<std::size_t> starts_{0};
};

// What every split must be, whatever the body: sections that start lines and follow each other
// from the body's start to its end, each numbered by the line it starts on.
void expect_sections_tile(std::string_view body, const std::vector<ReleaseSection>& sections) {
    // Built once for the whole body, so that each section costs a binary search and not a new
    // count of the lines before it. The 16 MiB test depends on this.
    const LineStarts lines(body);
    // The end of the sections checked so far, and so the offset at which the next one has to
    // start.
    std::size_t at = 0;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const ReleaseSection& section = sections[i];
        // Equality rules out both a gap and an overlap between neighbouring sections.
        ASSERT_EQ(section.span.offset, at);
        // Compares addresses and not contents: a section's text has to be a view into the body
        // itself. Whoever holds sections must therefore keep the body alive and unchanged.
        ASSERT_EQ(section.span.text.data(), body.data() + at);
        ASSERT_FALSE(section.span.text.empty());
        // A section that starts in the middle of a line is caught here too, since `line_at` gives
        // 0 for such an offset and lines are numbered from 1.
        ASSERT_EQ(section.span.line, lines.line_at(at));
        if (section.kind == SectionKind::preamble) {
            // Text without a title can stand only before the first title, so a preamble is the
            // first section or there is none.
            ASSERT_EQ(i, 0u);
            ASSERT_TRUE(section.title.empty());
        }
        at += section.span.text.size();
    }
    // Without this a split that drops the end of the body would pass. For an empty body and no
    // sections the loop does not run and 0 equals 0.
    ASSERT_EQ(at, body.size());
}

// One line per section: its first line's number, kind and title.
std::string describe(std::string_view body) {
    // The sections are views into `body`, which outlives them here; the text returned is a copy
    // and may be kept.
    const std::vector<ReleaseSection> sections = split_release_body(body);
    // The ASSERT macros return from the function they stand in, which must return void, so the
    // checks live in a helper. After a failure there the test is marked failed, but this function
    // goes on and still describes the sections.
    expect_sections_tile(body, sections);
    std::string text;
    for (const ReleaseSection& section : sections) {
        // The title is printed as it stands, so one of two lines puts a line break between the
        // quotes, as the setext test expects.
        text += std::to_string(section.span.line) + " " +
                std::string(section_kind_name(section.kind)) + " \"" + std::string(section.title) +
                "\"\n";
    }
    return text;
}

// One line per kept part: its kind, whether a bullet, and its first line's number.
std::string describe_highlights(const ReleaseHighlights& highlights) {
    // "none" is written in addition to the parts and not instead of them, so a result that claims
    // to be empty and still holds parts shows up in the comparison.
    std::string text = highlights.none ? "none\n" : "";
    for (const KeptPart& part : highlights.parts) {
        // A section comes out as "added 20" and a single bullet as "breaking bullet 4", which
        // keeps apart two parts of the same kind.
        text += std::string(section_kind_name(part.kind)) + (part.bullet ? " bullet " : " ") +
                std::to_string(part.span.line) + "\n";
    }
    return text;
}

// Titles are classified on their own here, without a body around them. Whether a line is a title
// at all is decided in the split, which the later tests cover.
TEST(release_notes, title_kinds) {
    struct Row {
        const char* title;
        SectionKind kind;
    };
    using K = SectionKind;
    // The rows near the end mark the limits. A note in parentheses is dropped, so "Fixed (3)" is
    // fixed but "(Added)" has no word left and is unknown. Extra words are not ignored: "Fixes" is
    // fixed and "Fixes to the parser" is unknown. Where several parts have a kind, the more
    // important wins, as deprecated does over fixed in "Fixes and deprecations".
    const Row rows[] = {
        // Keep a Changelog.
        {"Added", K::added},
        {"Changed", K::changed},
        {"Deprecated", K::deprecated},
        {"Removed", K::removed},
        {"Fixed", K::fixed},
        {"Security", K::security},
        // conventional-changelog and release-please.
        {"Features", K::added},
        {"Bug Fixes", K::fixed},
        {"Performance Improvements", K::performance},
        {"Reverts", K::changed},
        {"BREAKING CHANGES", K::breaking},
        {"\xE2\x9A\xA0 BREAKING CHANGES", K::breaking},
        {"Documentation", K::documentation},
        {"Miscellaneous Chores", K::other},
        {"Code Refactoring", K::other},
        {"Build System", K::other},
        {"Dependencies", K::other},
        // changesets.
        {"Major Changes", K::breaking},
        {"Minor Changes", K::added},
        {"Patch Changes", K::fixed},
        // lerna-changelog: shortcodes and counts.
        {":boom: Breaking Change", K::breaking},
        {":rocket: Enhancement", K::added},
        {":bug: Bug Fix", K::fixed},
        {":nail_care: Polish", K::changed},
        {":memo: Documentation", K::documentation},
        {":house: Internal", K::other},
        {":rocket: New Feature", K::added},
        {"Committers: 2", K::other},
        // gitmoji and other emoji, before or after the words.
        {"\xE2\x9C\xA8 Features", K::added},
        {"\xF0\x9F\x90\x9B Bug Fixes", K::fixed},
        {"Breaking Changes \xF0\x9F\x92\xA5", K::breaking},
        {"\xF0\x9F\x94\x92\xEF\xB8\x8F Security", K::security},
        {"\xE2\x9A\xA1\xEF\xB8\x8F Performance", K::performance},
        {"\xF0\x9F\x8F\xA1 Chore", K::other},
        {"\xE2\x9D\xA4\xEF\xB8\x8F Contributors", K::other},
        // Hand-written.
        {"Highlights", K::highlights},
        {"Notable changes", K::highlights},
        {"New", K::added},
        {"New Features", K::added},
        {"Enhancements", K::added},
        {"Improvements", K::added},
        {"What's New", K::added},
        {"What\xE2\x80\x99s Changed", K::changed},
        {"Breaking", K::breaking},
        {"Breaking Changes", K::breaking},
        {"Backwards incompatible changes", K::breaking},
        {"Deprecations", K::deprecated},
        {"Removals", K::removed},
        {"Security fixes", K::security},
        {"Bugfixes", K::fixed},
        {"Fixes", K::fixed},
        {"Other", K::other},
        {"New Contributors", K::other},
        {"Updated", K::changed},
        // Letter case, punctuation, Markdown, numbers and notes in parentheses do not count.
        {"BREAKING", K::breaking},
        {"bug-fixes", K::fixed},
        {"[Added]", K::added},
        {"Fixes:", K::fixed},
        {"**Breaking changes**", K::breaking},
        {"`Removed`", K::removed},
        {"Fixed (3)", K::fixed},
        {"Breaking Changes 2.0", K::breaking},
        {"Features (experimental)", K::added},
        {"[Features](#features-in-this-release)", K::added},
        // Several parts: the most important kind any of them names.
        {"Features & Bug Fixes", K::added},
        {"Bug fixes and improvements", K::added},
        {"Fixes and deprecations", K::deprecated},
        {"Security / bug fixes", K::security},
        {"Thanks, and fixes", K::fixed},
        // Words the table does not have, or more of them than a row.
        {"Upgrading", K::breaking},
        {"Migration guide", K::breaking},
        {"Important changes", K::highlights},
        {"Headline changes", K::highlights},
        {"Deleted", K::removed},
        {"Remove", K::removed},
        {"Add", K::added},
        {"Implemented enhancements", K::added},
        {"Fixes to the parser", K::unknown},
        {"Breaking changes in the API", K::unknown},
        {"Non-breaking changes", K::unknown},
        {"New in this release: nothing", K::unknown},
        {"2.0", K::unknown},
        {"", K::unknown},
        {":boom:", K::unknown},
        {"(Added)", K::unknown},
        {"Addedd", K::unknown},
    };
    for (const Row& row : rows) {
        // Compares the kinds' names so that a failure prints words and not numbers. This is as
        // strict as comparing the kinds, because the next test checks that no two kinds share a
        // name.
        EXPECT_EQ(section_kind_name(classify_title(row.title)), section_kind_name(row.kind))
            << row.title;
    }
}

// A row of the table that no title can match (a capital, a double space, punctuation) or that
// names a word twice would be dead or ambiguous.
TEST(release_notes, every_row_of_the_title_table_is_reachable) {
    std::set<std::string_view> seen;
    for (const TitleWords& row : kTitleWords) {
        // `insert` reports false for words already in the set, which is how a row written twice is
        // found.
        EXPECT_TRUE(seen.insert(row.words).second) << row.words;
        // The row's own words go through the classifier as a title. A row that is not in the form
        // titles are reduced to would find no match and come back as another kind.
        EXPECT_EQ(classify_title(row.words), row.kind) << row.words;
        // Unknown is the answer for a title that matches nothing, so a row of that kind could not
        // be told from no row at all. The preamble, refused below, is the kind of text that has no
        // title.
        EXPECT_NE(row.kind, SectionKind::unknown) << row.words;
        EXPECT_NE(row.kind, SectionKind::preamble) << row.words;
        std::string upper;
        // Only the ASCII letters a to z are raised, by the 32 that separates the two cases ('a' is
        // 97, 'A' is 65). Any other byte, a blank for example, is copied as it is.
        for (char c : row.words) upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        // A row "bug fixes" would be tried as " BUG FIXES !", so each row must be found whatever
        // the letter case and the blanks and punctuation around it.
        EXPECT_EQ(classify_title(" " + upper + " !"), row.kind) << row.words;
    }
    std::set<std::string_view> names;
    // Walks the enumerators by number, from 0 up to the preamble. This needs them to be
    // consecutive with the preamble last; a kind added after it would not be checked here.
    for (int kind = 0; kind <= static_cast<int>(SectionKind::preamble); ++kind) {
        names.insert(section_kind_name(static_cast<SectionKind>(kind)));
    }
    // The set drops repeated names, so the count is right only if every kind has a name of its
    // own.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(SectionKind::preamble) + 1);
}

TEST(release_notes, splits_at_deeper_atx_headings) {
    const std::string body =
        "\n"
        "A short note on this release.\n"
        "\n"
        "### Added\n"
        "- A switch.\n"
        "\n"
        "### Fixed ###\n"
        "- A crash.\n"
        "#### Security\n"
        "- A hole.\n";
    EXPECT_EQ(describe(body),
              "1 preamble \"\"\n"
              "4 added \"Added\"\n"
              "7 fixed \"Fixed\"\n"
              "9 security \"Security\"\n");
    // `body` is a named string because the spans below point into it. Index 0 is the preamble, so
    // index 1 is "Added".
    const std::vector<ReleaseSection> sections = split_release_body(body);
    // A span takes in its heading line and runs up to the next section's first byte, the blank
    // line between them included.
    EXPECT_EQ(sections[1].span.text, "### Added\n- A switch.\n\n");
    EXPECT_EQ(sections[3].span.text, "#### Security\n- A hole.\n");
}

TEST(release_notes, splits_at_setext_headings) {
    EXPECT_EQ(describe("Added\n"
                       "-----\n"
                       "- A switch.\n"
                       "\n"
                       "Breaking changes in\n"
                       "two lines\n"
                       "=================\n"
                       "- Gone.\n"
                       "\n"
                       "**Fixes**\n"
                       "---\n"
                       "- A crash.\n"
                       "- An item\n"
                       "---\n"
                       "- After a thematic break.\n"),
              "1 added \"Added\"\n"
              "5 unknown \"Breaking changes in\ntwo lines\"\n"
              "10 fixed \"**Fixes**\"\n");
}

TEST(release_notes, splits_at_emphasised_titles) {
    // Unlike a setext title, these are stored without their emphasis marks, and without a colon
    // whether it stands inside them ("*Fixes:*") or after them ("**Deprecations**:"). Blanks at
    // the line's end do not matter, and the last title needs no text below it.
    EXPECT_EQ(describe("Intro.\n"
                       "**Breaking changes**\n"
                       "- One.\n"
                       "*Fixes:*\n"
                       "- Two.\n"
                       "\n"
                       "__New__  \n"
                       "- Three.\n"
                       "**Deprecations**:\n"
                       "- Four.\n"
                       "***Removed***\n"),
              "1 preamble \"\"\n"
              "2 breaking \"Breaking changes\"\n"
              "4 fixed \"Fixes\"\n"
              "7 added \"New\"\n"
              "9 deprecated \"Deprecations\"\n"
              "11 removed \"Removed\"\n");
}

TEST(release_notes, splits_at_colon_titles_over_a_list) {
    EXPECT_EQ(describe("Features:\n"
                       "- One.\n"
                       "Bug fixes:\n"
                       "\n"
                       "  * Two.\n"
                       "Security:\n"
                       "1. Three.\n"
                       // Neither a list after it, nor a kind: no title.
                       "Fixes:\n"
                       "The list is below.\n"
                       "Thanks to:\n"
                       "- Someone.\n"
                       "Fixes: a crash.\n"
                       // A bullet whose text is a title, over a nested list, is one.
                       "- Fixes:\n"
                       "  - nested.\n"
                       "Fixes:"),
              "1 added \"Features\"\n"
              "3 fixed \"Bug fixes\"\n"
              "6 security \"Security\"\n"
              "13 fixed \"Fixes\"\n");
}

// Lines that look like titles but are text, a list item, code or a comment.
TEST(release_notes, lines_that_are_no_titles) {
    // A single title found anywhere in this body would add a line to the result. The order of the
    // last lines matters: "~~~" is shorter than the "~~~~" that opened the fence and does not
    // close it, so the heading after it is still code.
    EXPECT_EQ(describe("- **Fixes**\n"
                       "  **Fixes**\n"
                       "**Please read this before upgrading.**\n"
                       "**a** and **b**\n"
                       "***\n"
                       "* Fixes *\n"
                       "*\n"
                       "**Fixes*\n"
                       "    ### Added\n"
                       "#5 is fixed\n"
                       "```markdown\n"
                       "### Added\n"
                       "**Breaking**\n"
                       "Fixes:\n"
                       "- a\n"
                       "```\n"
                       "<!--\n"
                       "### Removed\n"
                       "-->\n"
                       "<!-- ### Removed -->\n"
                       "~~~~\n"
                       "### Added\n"
                       "~~~\n"
                       "### Still in the fence\n"),
              "1 preamble \"\"\n");
    // A fence that is not closed runs to the end of the body, so the heading below it is code and
    // part of "Added".
    EXPECT_EQ(describe("### Added\n"
                       "```\n"
                       "### Removed\n"),
              "1 added \"Added\"\n");
}

// A title of no kind nested deeper than its section is a part of it; one of a kind, or one as
// shallow as the section's, starts its own.
TEST(release_notes, deeper_titles_of_no_kind_stay_in_their_section) {
    // "Steps" is deeper than "Breaking" and has no kind, so it stays there. "Acknowledgements" has
    // no kind either but is at level 3, shallower than the level 4 of "Breaking", and so ends it.
    // Otherwise its list would be kept as part of a breaking change.
    EXPECT_EQ(describe("### Added\n"
                       "#### The command line\n"
                       "- A switch.\n"
                       "**Note**\n"
                       "Something.\n"
                       "### Changes\n"
                       "#### Breaking\n"
                       "- Gone.\n"
                       "##### Steps\n"
                       "Do this.\n"
                       "### Acknowledgements\n"
                       "- Someone.\n"
                       "## Older releases\n"),
              "1 added \"Added\"\n"
              "6 changed \"Changes\"\n"
              "7 breaking \"Breaking\"\n"
              "11 unknown \"Acknowledgements\"\n"
              "13 unknown \"Older releases\"\n");
    // With no section before it to belong to, a title of no kind starts one even at level 4.
    EXPECT_EQ(describe("#### Contents\n"
                       "### Fixed\n"),
              "1 unknown \"Contents\"\n"
              "2 fixed \"Fixed\"\n");
    // Emphasis is deeper than strong emphasis, a "Title:" line deeper than both.
    EXPECT_EQ(describe("**Breaking changes**\n"
                       "*Read this first*\n"
                       "- Gone.\n"
                       "Fixes:\n"
                       "- A crash.\n"
                       "**Thanks**\n"
                       "- Someone.\n"),
              "1 breaking \"Breaking changes\"\n"
              "4 fixed \"Fixes\"\n"
              "6 unknown \"Thanks\"\n");
}

TEST(release_notes, line_ends_of_every_kind) {
    for (std::string_view end : {"\r\n", "\r", "\n"}) {
        std::string body;
        // The same nine lines are written with each line end, with an empty one after "- One." and
        // a setext title among them.
        for (std::string_view line : {"Intro.", "### Added", "- One.", "", "Fixed", "-----",
                                      "- Two.", "Security:", "- Three."}) {
            body += std::string(line) + std::string(end);
        }
        EXPECT_EQ(describe(body),
                  "1 preamble \"\"\n"
                  "2 added \"Added\"\n"
                  "5 fixed \"Fixed\"\n"
                  "8 security \"Security\"\n")
            << (end == "\r"   ? "CR"
                : end == "\n" ? "LF"
                              : "CRLF");
        // The vector is gone after this statement, but the text it gave is a view into `body`, so
        // the comparison is valid. The span ends with two line ends: that of "- One." and that of
        // the empty line.
        EXPECT_EQ(split_release_body(body)[1].span.text,
                  "### Added" + std::string(end) + "- One." + std::string(end) + std::string(end));
    }
}

TEST(release_notes, a_body_without_titles_is_one_preamble) {
    EXPECT_EQ(describe("- One.\n- Two.\n"), "1 preamble \"\"\n");
    // A blank line is still a byte of the body, and the sections have to cover every byte, so it
    // gets a preamble.
    EXPECT_EQ(describe("\n"), "1 preamble \"\"\n");
    // No section may be empty, so an empty body has none at all, not even a preamble.
    EXPECT_EQ(describe(""), "");
    // A title at offset 0 leaves nothing for a preamble, and it counts without a line end after
    // it.
    EXPECT_EQ(describe("### Added"), "1 added \"Added\"\n");
}

// Every kind the highlights keep, written in the wrong order, comes out in the right one; the
// kinds they do not keep are left out.
TEST(release_notes, highlights_keep_kinds_in_order) {
    const std::string body =
        "### Fixed\n- f\n\n"
        "### Added\n- a1\n\n"
        "### Deprecated\n- d\n\n"
        "### Security\n- s\n\n"
        "### Changed\n- c\n\n"
        "### Removed\n- r\n\n"
        "### Breaking\n- b\n\n"
        "### Highlights\n- h\n\n"
        "### Documentation\n- doc\n\n"
        "### Added\n- a2";
    const ReleaseHighlights highlights = select_highlights(body);
    // Fixed (1), changed (13) and documentation (25) are missing. The two "Added" sections are not
    // merged: within a kind the parts keep the body's order, 4 before 28.
    EXPECT_EQ(describe_highlights(highlights),
              "breaking 19\n"
              "security 10\n"
              "removed 16\n"
              "deprecated 7\n"
              "highlights 22\n"
              "added 4\n"
              "added 28\n");
    // The parts already end in a blank line, so none is added between them. Only the last part, "-
    // a2", gets the line end it lacks.
    EXPECT_EQ(highlights_text(body, highlights),
              "### Breaking\n- b\n\n"
              "### Security\n- s\n\n"
              "### Removed\n- r\n\n"
              "### Deprecated\n- d\n\n"
              "### Highlights\n- h\n\n"
              "### Added\n- a1\n\n"
              "### Added\n- a2\n");
}

TEST(release_notes, highlights_keep_bullets_marked_breaking_wherever_they_stand) {
    const std::string body =
        "- BREAKING: the preamble's.\n"
        "- An ordinary one.\n"
        "### Changed\n"
        "- feat!: a conventional one.\n"
        "- fix(parser)!: a scoped one.\n"
        "* **refactor!:** a bold one.\n"
        "- \xE2\x9A\xA0\xEF\xB8\x8F a warning sign.\n"
        "1. **Breaking**: a numbered one.\n"
        "- [breaking change] a labelled one.\n"
        "+ Breaking: a plain label.\n"
        "- Renamed a flag (BREAKING CHANGE).\n"
        // None of these is marked.
        "- A non-breaking tweak.\n"
        "- NON-BREAKING: internal.\n"
        "- Breaking up a module, no label.\n"
        "- Fixed BREAKINGNEWS and BUILD_BREAKING.\n"
        "- See [Breaking changes](#breaking-changes).\n"
        "- feat: no bang.\n"
        "- Breaking news: none.\n"
        "Not a list item: BREAKING.\n"
        "### Added\n"
        "- A switch.\n"
        "- BREAKING: in a kept section, kept once.\n"
        "### Breaking changes\n"
        "- The kept section itself.\n";
    const ReleaseHighlights highlights = select_highlights(body);
    // The opening text, before the first title, is kept whole.
    EXPECT_EQ(describe_highlights(highlights),
              "preamble 1\n"
              "breaking 23\n"
              "breaking bullet 4\n"
              "breaking bullet 5\n"
              "breaking bullet 6\n"
              "breaking bullet 7\n"
              "breaking bullet 8\n"
              "breaking bullet 9\n"
              "breaking bullet 10\n"
              "breaking bullet 11\n"
              "added 20\n");
    // Bullets that follow each other are joined without a gap, while a blank line is put between a
    // section and what comes before or after it. The body has no blank lines of its own here, so
    // every one in this text was added.
    EXPECT_EQ(highlights_text(body, highlights),
              "- BREAKING: the preamble's.\n"
              "- An ordinary one.\n"
              "\n"
              "### Breaking changes\n"
              "- The kept section itself.\n"
              "\n"
              "- feat!: a conventional one.\n"
              "- fix(parser)!: a scoped one.\n"
              "* **refactor!:** a bold one.\n"
              "- \xE2\x9A\xA0\xEF\xB8\x8F a warning sign.\n"
              "1. **Breaking**: a numbered one.\n"
              "- [breaking change] a labelled one.\n"
              "+ Breaking: a plain label.\n"
              "- Renamed a flag (BREAKING CHANGE).\n"
              "\n"
              "### Added\n"
              "- A switch.\n"
              "- BREAKING: in a kept section, kept once.\n");
}

// A bullet is kept with all that belongs to it, and with nothing after it.
TEST(release_notes, breaking_bullets_keep_their_continuation_lines) {
    const std::string body =
        "### Changed\n"
        "- BREAKING: settings moved\n"
        "to a new file (a lazy line).\n"
        "  - `old` is now `new`\n"
        "    (and so on)\n"
        "\n"
        "  ```yaml\n"
        "  key: 1\n"
        "\n"
        "- not an item, in the fence\n"
        "  ```\n"
        "\n"
        "\n"
        "- Ordinary, ends the one above.\n"
        "  - \xE2\x9A\xA0 A nested one, which keeps its bullet.\n"
        "      with its own line.\n"
        "  - Its sibling, kept with it.\n"
        "- feat!: ends at a heading\n"
        "#### Details\n"
        "- feat!: ends at a thematic break\n"
        "***\n"
        "- feat!: ends at a quote\n"
        "> quoted\n"
        "- feat!: ends at a comment\n"
        "<!-- c -->\n"
        "- feat!: ends after a blank line\n"
        "\n"
        "Unindented text.\n"
        "- feat!: ends at the next section\n"
        "  and keeps its own line\n"
        "\n"
        "### Fixed\n"
        "- Ordinary.\n";
    // The parts are views into `body`, and so are the texts collected from them below; both are
    // valid only while it lives.
    const ReleaseHighlights highlights = select_highlights(body);
    std::vector<std::string_view> texts;
    for (const KeptPart& part : highlights.parts) texts.push_back(part.span.text);
    // A nested list, a fence and the blank lines inside them belong to the bullet, but blank lines
    // at its end do not: the first part stops at the closing fence. The second part is a bullet
    // without a mark of its own, kept whole because a nested one has it, unmarked sibling
    // included.
    const std::vector<std::string_view> expected = {
        "- BREAKING: settings moved\n"
        "to a new file (a lazy line).\n"
        "  - `old` is now `new`\n"
        "    (and so on)\n"
        "\n"
        "  ```yaml\n"
        "  key: 1\n"
        "\n"
        "- not an item, in the fence\n"
        "  ```\n",
        "- Ordinary, ends the one above.\n"
        "  - \xE2\x9A\xA0 A nested one, which keeps its bullet.\n"
        "      with its own line.\n"
        "  - Its sibling, kept with it.\n",
        "- feat!: ends at a heading\n",
        "- feat!: ends at a thematic break\n",
        "- feat!: ends at a quote\n",
        "- feat!: ends at a comment\n",
        "- feat!: ends after a blank line\n",
        "- feat!: ends at the next section\n"
        "  and keeps its own line\n",
    };
    // Compares contents only; where a part starts is checked below for one of them.
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(highlights.parts[1].span.line, 14u);
    EXPECT_EQ(highlights.parts[1].span.offset, body.find("- Ordinary"));
}

// A release with nothing to keep: what it holds, counted, for brox's line under its heading.
TEST(release_notes, a_release_with_nothing_to_keep_counts_what_it_holds) {
    struct Row {
        std::string_view body;
        std::size_t fixes, other_changes, text_lines;
    };
    // A body with no title at all, as in the first and fourth rows, is counted and not kept,
    // unlike opening text before a title. In the third row "Nested." is not counted apart from its
    // bullet, and "Someone." counts as another change, which gives 1 and 2. Blank lines are no
    // text lines, and the empty "Added" of the last row is nothing to keep.
    for (const Row& row : {
             Row{"- One.\n- Two.\n", 0, 2, 0},
             Row{"", 0, 0, 0},
             Row{"### Fixed\n- One.\n  - Nested.\n### Changed\n- Two.\n### Thanks\n- Someone.\n", 1,
                 2, 0},
             Row{"Words only.\nMore words.\n\n", 0, 0, 2},
             Row{"### Added\n\n### Fixed\n- One.\n", 1, 0, 0},
         }) {
        SCOPED_TRACE(row.body);
        const ReleaseHighlights highlights = select_highlights(row.body);
        EXPECT_TRUE(highlights.none);
        EXPECT_TRUE(highlights.parts.empty());
        EXPECT_EQ(highlights.left_out.fixes, row.fixes);
        EXPECT_EQ(highlights.left_out.other_changes, row.other_changes);
        EXPECT_EQ(highlights.left_out.text_lines, row.text_lines);
        EXPECT_EQ(highlights_text(row.body, highlights), "");
    }
    // A marked bullet is enough to keep something from a section whose kind is left out.
    EXPECT_FALSE(select_highlights("### Fixed\n- BREAKING: one.\n").none);
    // A section under an emphasised title is kept just like one under a heading.
    EXPECT_FALSE(select_highlights("**New**\n- One.\n").none);
}

// What a person would pick: the opening text, no empty section, titles as projects write them
// (a bullet too), and the lines that carry a mark wherever they stand, a nested one with its
// bullet.
TEST(release_notes, highlights_a_person_would_pick) {
    struct Row {
        const char* name;
        std::string_view body;
        std::string_view highlights;
    };
    // Some results depend on order. "Migration" comes out before "Important changes" because
    // breaking changes come before highlights. The four marked bullets under "Changes" keep the
    // body's order, and "Tidier output." between them is dropped. The blank line before the
    // opening text is not printed.
    for (const Row& row : {
             Row{"an empty section is never printed",
                 "### Added\n\n### Removed\n\n### Fixed\n- Fix data loss on a second save.\n", ""},
             Row{"the opening text is kept",
                 "\n**Version 4 needs Go 1.22. Read the upgrade notes first.**\n\n"
                 "### Added\n- A flag.\n",
                 "**Version 4 needs Go 1.22. Read the upgrade notes first.**\n\n"
                 "### Added\n- A flag.\n"},
             Row{"titles as projects write them",
                 "### Important changes\n- A hole closed.\n\n### Fixed\n- A typo.\n\n"
                 "### Migration\n- Rename the file.\n",
                 "### Migration\n- Rename the file.\n\n### Important changes\n- A hole "
                 "closed.\n\n"},
             Row{"a section written as a bullet",
                 "- New features\n  - A switch.\n- Bug fixes\n  - A crash.\n",
                 "- New features\n  - A switch.\n"},
             Row{"marks in a generic section",
                 "### Changes\n- The tool now requires Python 3.10 or later.\n- Tidier output.\n"
                 "- Remove the `--legacy` switch.\n- The `load` call is deprecated.\n"
                 "- Fix CVE-2026-0001 in the parser.\n",
                 "- The tool now requires Python 3.10 or later.\n"
                 "- Remove the `--legacy` switch.\n- The `load` call is deprecated.\n"
                 "- Fix CVE-2026-0001 in the parser.\n"},
             Row{"a nested mark keeps its bullet",
                 "### Changed\n- Output:\n  - BREAKING: one JSON object a line.\n- Other.\n",
                 "- Output:\n  - BREAKING: one JSON object a line.\n"},
             Row{"a paragraph outside a list",
                 "### Changed\nThe cache file has been removed; delete it by hand.\n\n- Other.\n",
                 "The cache file has been removed; delete it by hand.\n"},
         }) {
        SCOPED_TRACE(row.name);
        // The text is built from slices of the body, so the same body has to go to both calls.
        EXPECT_EQ(highlights_text(row.body, select_highlights(row.body)), row.highlights);
    }
}

TEST(release_notes, a_title_of_no_kind_is_left_out) {
    // "Upgrading" alone names a breaking change, but "Upgrading from 1.x" has more words than the
    // table knows and so no kind. At the same level as "Added" it starts its own section, and its
    // bullet has no mark that would save it.
    const std::string body =
        "### Added\n- A switch.\n\n### Upgrading from 1.x\n- Do this.\n\n### Acknowledgements\n- "
        "Us.\n";
    EXPECT_EQ(highlights_text(body, select_highlights(body)), "### Added\n- A switch.\n\n");
}

// The joined text ends every part with a line end of the body's kind and sets sections apart.
TEST(release_notes, highlights_text_joins_parts_with_the_bodys_line_ends) {
    // The bullets come from two different sections and the last line has no end, so the text needs
    // both an added blank line and an added line end. Each has to be CR LF like the rest of the
    // body.
    const std::string body =
        "- BREAKING: one.\r\n"
        "\r\n"
        "### Fixed\r\n"
        "- BREAKING: two.\r\n"
        "### Added\r\n"
        "- Three.";
    EXPECT_EQ(highlights_text(body, select_highlights(body)),
              "- BREAKING: one.\r\n"
              "\r\n"
              "- BREAKING: two.\r\n"
              "\r\n"
              "### Added\r\n"
              "- Three.\r\n");
    // Neither section ends in a blank line and the one printed first, "Breaking", has no line end
    // at all. It needs two: one to end "- b" and one for the blank line before "Removed".
    const std::string sections_without_blank_lines = "### Removed\n- a\n### Breaking\n- b";
    EXPECT_EQ(highlights_text(sections_without_blank_lines,
                              select_highlights(sections_without_blank_lines)),
              "### Breaking\n- b\n\n### Removed\n- a\n");
}

// What any highlights must be: slices of the body, in the order of their kinds, none inside
// another, bullets only from sections that are not kept.
void expect_highlights_hold(std::string_view body, const std::vector<ReleaseSection>& sections,
                            const ReleaseHighlights& highlights) {
    // The flag and the list say the same thing twice, so they must agree in both directions.
    ASSERT_EQ(highlights.none, highlights.parts.empty());
    const LineStarts lines(body);
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    // Starts at the kind that leads the others, so the first comparison below cannot fail for a
    // kept kind.
    SectionKind last = SectionKind::breaking;
    for (std::size_t k = 0; k < highlights.parts.size(); ++k) {
        const KeptPart& part = highlights.parts[k];
        const BodySpan& span = part.span;
        // The opening text leads, then the kinds in their order.
        if (part.kind == SectionKind::preamble) {
            // The preamble leaves `last` alone, so the part after it may be of any kept kind.
            ASSERT_EQ(k, 0u);
        } else {
            ASSERT_TRUE(is_highlight_kind(part.kind));
            // Compares the enumerators' values, so the order in which `SectionKind` declares the
            // kept kinds is the order they are printed in. Equal values pass because a kind may
            // have several parts.
            ASSERT_GE(part.kind, last);
            last = part.kind;
        }
        // Comes before the address check, so that an offset beyond the body is reported and not
        // used to form a pointer.
        ASSERT_LE(span.offset + span.text.size(), body.size());
        ASSERT_EQ(span.text.data(), body.data() + span.offset);
        ASSERT_FALSE(span.text.empty());
        // Also makes sure that a part starts a line, since `line_at` gives 0 for an offset inside
        // one.
        ASSERT_EQ(span.line, lines.line_at(span.offset));
        if (part.bullet) {
            // A kept bullet counts as breaking whatever section it comes from, which puts all of
            // them near the front.
            ASSERT_EQ(part.kind, SectionKind::breaking);
            // Looks for the first section that starts after the bullet; the one before it holds
            // the bullet. With sections at 0, 40 and 90, a bullet at 50 or at 40 finds the one at
            // 90 and so belongs to the one at 40. This needs the sections in order of offset,
            // which `expect_sections_tile` checks before this is called.
            auto after = std::upper_bound(
                sections.begin(), sections.end(), span.offset,
                [](std::size_t offset, const ReleaseSection& s) { return offset < s.span.offset; });
            // Keeps `after - 1` below inside the vector, also when there are no sections.
            ASSERT_NE(after, sections.begin());
            const ReleaseSection* holder = &*(after - 1);
            // A bullet from a section that is itself kept would be printed twice.
            ASSERT_FALSE(is_highlight_kind(holder->kind));
            // A bullet's continuation lines must stop where its section does.
            ASSERT_LE(span.offset + span.text.size(),
                      holder->span.offset + holder->span.text.size());
        }
        // The end is the offset after the last byte, so two parts that touch share a number
        // without overlapping.
        ranges.emplace_back(span.offset, span.offset + span.text.size());
    }
    // The parts are in the order of their kinds and not of their places. Once sorted by start,
    // comparing neighbours is enough to find any overlap: 0 to 10 followed by 5 to 8 fails because
    // 10 is greater than 5.
    std::sort(ranges.begin(), ranges.end());
    for (std::size_t i = 1; i < ranges.size(); ++i)
        ASSERT_LE(ranges[i - 1].second, ranges[i].first);
}

// Bodies of random lines, made of the pieces that change what a line is, and of random bytes.
TEST(release_notes, any_bytes_split_and_select_consistently) {
    // The pieces are also glued together below, which makes lines no one would write, such as "- "
    // before "### Added" or two fences in one line.
    const std::vector<std::string> pieces = {"### Added",
                                             "## Thanks",
                                             "#### CLI",
                                             "**Breaking**",
                                             "*Fixes:*",
                                             "__x__",
                                             "Fixes:",
                                             "Thanks:",
                                             "- BREAKING: a",
                                             "  - feat!: b",
                                             "* c",
                                             "1. d",
                                             "```",
                                             "~~~",
                                             "<!--",
                                             "-->",
                                             "---",
                                             "===",
                                             "",
                                             "   ",
                                             "text",
                                             "\t- e",
                                             "> q",
                                             "***",
                                             "\xE2\x9A\xA0",
                                             "(",
                                             ":boom:",
                                             "\xFF\xFE",
                                             "- ",
                                             "#"};
    // The seed is fixed and the C++ standard lays down this generator's sequence, so each run
    // tests the same bodies and a failure can be repeated. The draws below use `%` and not the
    // library's distributions, whose results may differ between implementations.
    std::mt19937 random(20260517);
    for (int round = 0; round < 3000; ++round) {
        std::string body;
        // From 0 to 39 lines, so the empty body is tried too.
        const int lines = static_cast<int>(random() % 40);
        for (int i = 0; i < lines; ++i) {
            if (random() % 8 == 0) {
                for (int n = static_cast<int>(random() % 12); n > 0; --n) {
                    // Any byte value may come up, zero and line ends included, so one such line
                    // may turn out to be several. The body is passed with its length, so a zero
                    // byte does not cut it short.
                    body += static_cast<char>(random() % 256);
                }
            } else {
                body += pieces[random() % pieces.size()];
                if (random() % 3 == 0) body += pieces[random() % pieces.size()];
            }
            const unsigned end = random() % 10;
            // Mostly LF, with CR LF, CR and no end at all in one case of ten each. Without an end
            // the next line runs on in the same one.
            body += end == 0 ? "\r\n" : end == 1 ? "\r" : end == 2 ? "" : "\n";
        }
        const std::vector<ReleaseSection> sections = split_release_body(body);
        // An ASSERT that fails in the helper returns only from the helper; this wrapper is what
        // stops the test. The tiling is checked first because the check of the highlights relies
        // on it, and the body is printed to show which one failed.
        ASSERT_NO_FATAL_FAILURE(expect_sections_tile(body, sections)) << body;
        ASSERT_NO_FATAL_FAILURE(
            expect_highlights_hold(body, sections, select_highlights(body, sections)))
            << body;
    }
}

// A body as large as a changelog may be, made of pieces each shaped to make a careless reader
// go back over what it has read: lines that are all candidates, one line of a whole piece,
// titles that a late underline takes back, nesting as deep as the piece allows, a fence or a
// comment over a whole piece. A reader that is not linear in the body's size does not finish
// in the test's time.
TEST(release_notes, a_body_of_16_mib_in_one_pass) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    // Gives at least `kPiece` bytes and goes over by less than one unit, which is what the reserve
    // allows for. The unit must not be empty, or the loop would not end.
    auto repeat = [](std::string_view unit) {
        std::string text;
        text.reserve(kPiece + unit.size());
        while (text.size() < kPiece) text += unit;
        return text;
    };
    std::string deep;
    // Each line is indented one blank more than the last, so the line at depth d has d + 11 bytes.
    // The piece is full after 1438 lines, far deeper nesting than any real list.
    for (std::size_t depth = 0; deep.size() < kPiece; ++depth) {
        deep += std::string(depth, ' ') + "- feat!: a\n";
    }
    // Each piece holds at least 1 MiB, so the 16 of them reach the size checked below; taking one
    // out means adding another. The fence and the comment are closed inside their own pieces,
    // since otherwise the pieces after them would be read as code or comment and test nothing.
    const std::string pieces[] = {
        repeat("Fixes:\n- BREAKING: a\n"),
        repeat("Fixes:\n"),
        repeat("**Breaking**\n"),
        repeat("**Fixes**\n") + "---\n",
        repeat("a\n") + "===\n",
        repeat("Fixed\n-----\n"),
        repeat("- BREAKING: a\n  b\n"),
        "- " + repeat("breaking "),
        "### " + repeat("(") + "\n",
        "### " + repeat(":a") + "\n",
        "**" + repeat("a") + "**\n",
        repeat("a,") + ":\n- x\n",
        "```\n" + repeat("### Added\n") + "```\n",
        "<!--\n" + repeat("- BREAKING: a\n") + "-->\n",
        repeat("### Added\r"),
        deep,
    };
    std::string body;
    // The two line ends make a blank line after each piece, which keeps a paragraph at the end of
    // one from running into the next.
    for (const std::string& piece : pieces) body += piece + "\n\n";
    ASSERT_GE(body.size(), std::size_t{16} << 20);
    const std::vector<ReleaseSection> sections = split_release_body(body);
    // The body is not printed on failure here, unlike in the random test, because it is 16 MiB
    // long.
    ASSERT_NO_FATAL_FAILURE(expect_sections_tile(body, sections));
    ASSERT_NO_FATAL_FAILURE(
        expect_highlights_hold(body, sections, select_highlights(body, sections)));
}

}  // namespace
}  // namespace brox
