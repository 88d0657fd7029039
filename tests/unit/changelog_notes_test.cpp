// The notes of a transition: the releases the notice counts, each version once, each section as
// the changelog writes it and no further, in the families of changelogs people and tools write;
// the highlights and their order; and version-notes' JSON.

#include "brox/notes/changelog_notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brox/words/notes_text.h"

namespace brox {
namespace {

// The optional is dereferenced unchecked, so callers must pass text that parses; anything else is
// undefined behaviour rather than a failed expectation.
Version v(std::string_view text) {
    return *Version::parse(text);
}

// The cut is made before a carriage return as well, so a CRLF text gives the same line as an LF
// one. Without a line end, find_first_of returns npos and the whole text is the line.
std::string first_line(std::string_view text) {
    return std::string(text.substr(0, text.find_first_of("\r\n")));
}

// Line ends at the end are dropped first, so the answer is the last line with something on it: "b"
// for "a\r\nb\r\n\r\n". A line of spaces is not skipped, so a section that ended in one would be
// noticed.
std::string last_line(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    const std::size_t end = text.find_last_of("\r\n");
    return std::string(end == std::string_view::npos ? text : text.substr(end + 1));
}

// The 1-based line of `text` that holds the byte at `offset`: counted here on its own.
std::size_t line_of(std::string_view text, std::size_t offset) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
            ++line;
        }
    }
    return line;
}

// One changelog and what its notes must hold. The range leaves out the release of from and takes
// in that of to, so the section of from is not among the sections expected.
struct Family {
    const char* name;
    // A string and not a literal's pointer, as one test makes shortened and lengthened copies of
    // it.
    std::string text;
    const char* from;
    const char* to;
    // Each section's first and last lines, in the order the notes give them.
    std::vector<std::pair<std::string, std::string>> sections;
    // The releases counted but left out as repeats of an earlier one.
    std::size_t repeated = 0;
};

// Small changelogs of each family, each counted between two of its versions.
std::vector<Family> families() {
    return {
        {"Keep a Changelog, with Unreleased and the link definitions that end the file",
         "# Changelog\n\nAll notable changes.\n\n## [Unreleased]\n\n- Work in progress.\n\n"
         "## [2.0.0] - 2026-03-01\n\n### Added\n\n- A flag.\n\n### Removed\n\n- The old flag.\n\n"
         "## [1.1.0] - 2026-02-01\n\n### Fixed\n\n- A crash.\n\n"
         "## [1.0.0] - 2026-01-01\n\n- First.\n\n"
         "[Unreleased]: https://example.com/compare/v2.0.0...HEAD\n"
         "[2.0.0]: https://example.com/compare/v1.1.0...v2.0.0\n"
         "[1.1.0]: https://example.com/compare/v1.0.0...v1.1.0\n",
         "1.0.0",
         "2.0.0",
         {{"## [2.0.0] - 2026-03-01", "- The old flag."},
          {"## [1.1.0] - 2026-02-01", "- A crash."}}},
        {"the newest release last before the link definitions",
         "## [1.1.0] - 2026-02-01\n- A fix.\n\n  \n[1.1.0]: https://example.com/1.1.0\n"
         "   [1.0.0]: <https://example.com/1.0.0> \"title\"\n",
         "1.0.0",
         "1.1.0",
         {{"## [1.1.0] - 2026-02-01", "- A fix."}}},
        {"conventional-changelog: minors at level 1, patches at levels 2 and 3",
         "# [3.1.0](https://example.com/compare/v3.0.2...v3.1.0) (2026-04-02)\n\n\n"
         "### Features\n\n* **cli:** a flag ([abc1234](https://example.com/c/abc1234))\n\n\n\n"
         "### [3.0.2](https://example.com/compare/v3.0.1...v3.0.2) (2026-03-25)\n\n\n"
         "### Bug Fixes\n\n* a leak\n\n\n\n"
         "## [3.0.1](https://example.com/compare/v3.0.0...v3.0.1) (2026-03-20)\n\n\n"
         "### Bug Fixes\n\n* **core:** a race\n\n\n\n"
         "# [3.0.0](https://example.com/compare/v2.9.0...v3.0.0) (2026-03-01)\n\n\n"
         "### BREAKING CHANGES\n\n* the old API is gone\n\n\n\n"
         "# [2.9.0](https://example.com/compare/v2.8.0...v2.9.0) (2026-02-01)\n",
         "2.9.0",
         "3.1.0",
         {{"# [3.1.0](https://example.com/compare/v3.0.2...v3.1.0) (2026-04-02)",
           "* **cli:** a flag ([abc1234](https://example.com/c/abc1234))"},
          {"### [3.0.2](https://example.com/compare/v3.0.1...v3.0.2) (2026-03-25)", "* a leak"},
          {"## [3.0.1](https://example.com/compare/v3.0.0...v3.0.1) (2026-03-20)",
           "* **core:** a race"},
          {"# [3.0.0](https://example.com/compare/v2.9.0...v3.0.0) (2026-03-01)",
           "* the old API is gone"}}},
        {"release-please",
         "# Changelog\n\n## [1.4.0](https://example.com/compare/v1.3.0...v1.4.0) (2026-02-03)\n\n\n"
         "### \xE2\x9A\xA0 BREAKING CHANGES\n\n* drop Node 16\n\n### Features\n\n* a cache\n\n"
         "## [1.3.0](https://example.com/compare/v1.2.0...v1.3.0) (2026-01-20)\n\n\n"
         "### Bug Fixes\n\n* a typo\n",
         "1.3.0",
         "1.4.0",
         {{"## [1.4.0](https://example.com/compare/v1.3.0...v1.4.0) (2026-02-03)", "* a cache"}}},
        {"changesets",
         "# @acme/widget\n\n## 1.3.0\n\n### Minor Changes\n\n- 1a2b3c4: A hook.\n\n"
         "### Patch Changes\n\n- Updated dependencies\n\n## 1.2.1\n\n### Patch Changes\n\n"
         "- 5d6e7f8: A typo.\n\n## 1.2.0\n\n### Major Changes\n\n- 9a8b7c6: A rename.\n",
         "1.2.0",
         "1.3.0",
         {{"## 1.3.0", "- Updated dependencies"}, {"## 1.2.1", "- 5d6e7f8: A typo."}}},
        {"setext headings",
         "Release notes\n=============\n\n2.1.0\n-----\n* A thing.\n\n2.0.0\n-----\n\n"
         "* Another.\n\n\n1.9.0\n-----\n* Old.\n",
         "1.9.0",
         "2.1.0",
         {{"2.1.0", "* A thing."}, {"2.0.0", "* Another."}}},
        {"release lines without headings",
         "Changelog\n\n2.4.0 (2026-01-27)\n- Frobbing.\n- The widget.\n\n"
         "2.3.1 (2026-01-10)\n- A leak.\n\n2.3.0 (2025-12-01)\n- First.\n",
         "2.3.0",
         "2.4.0",
         {{"2.4.0 (2026-01-27)", "- The widget."}, {"2.3.1 (2026-01-10)", "- A leak."}}},
        {"release lines, the link definitions that end the file",
         "Changelog\n\n2.4.0 (2026-01-27)\n- Frobbing.\n\n2.3.1 (2026-01-10)\n- A leak.\n\n"
         "2.3.0 (2025-12-01)\n- First.\n\n"
         "[2.4.0]: https://example.com/compare/v2.3.1...v2.4.0\n"
         "[2.3.1]: https://example.com/compare/v2.3.0...v2.3.1\n",
         "2.3.0",
         "2.4.0",
         {{"2.4.0 (2026-01-27)", "- Frobbing."}, {"2.3.1 (2026-01-10)", "- A leak."}}},
        {"release lines, indented code between them",
         "Changelog\n\n1.2.0 (2026-05-17)\n- The cache moved. Before upgrading:\n\n"
         "\t1.1.5 or older: run tool migrate\n\n1.1.0 (2026-05-01)\n- Faster start.\n",
         "1.1.0",
         "1.2.0",
         {{"1.2.0 (2026-05-17)", "\t1.1.5 or older: run tool migrate"}}},
        {"release lines under group headings of two-part versions",
         "# Changelog\n\n#### 7.1\n- **.3**: A fix.\n- **.2**: Another.\n#### 7.0\n"
         "- **.1**: A third.\n- **.0**: The release.\n",
         "7.0.0",
         "7.1.3",
         {{"- **.3**: A fix.", "- **.3**: A fix."},
          {"- **.2**: Another.", "- **.2**: Another."},
          {"- **.1**: A third.", "- **.1**: A third."}}},
        {"two-part versions",
         "# History\n\n## 1.3 - 2026-03-01\n- Three.\n\n## 1.2 - 2026-02-01\n- Two.\n\n"
         "## 1.1 - 2026-01-01\n- One.\n",
         "1.1.0",
         "1.3.0",
         {{"## 1.3 - 2026-03-01", "- Three."}, {"## 1.2 - 2026-02-01", "- Two."}}},
        {"four-part hotfixes",
         "## 2.0.9 - 2026-02-10\n- Next.\n\n## 2.0.8.1 - 2026-02-02\n- Hotfix.\n\n"
         "## 2.0.8 - 2026-02-01\n- Base.\n",
         "2.0.8",
         "2.0.9",
         {{"## 2.0.9 - 2026-02-10", "- Next."}, {"## 2.0.8.1 - 2026-02-02", "- Hotfix."}}},
        {"four numbers, the last 0 for the release itself",
         "## 1.2.5.0\n- Five.\n\n## 1.2.4.0\n- Four.\n\n## 1.2.3.1\n- A hotfix.\n\n"
         "## 1.2.3.0\n- Three.\n",
         "1.2.3",
         "1.2.5",
         {{"## 1.2.5.0", "- Five."}, {"## 1.2.4.0", "- Four."}, {"## 1.2.3.1", "- A hotfix."}}},
        {"a release written with three numbers and again with four is given once",
         "## 1.2.5.0\n- Five.\n\n## 1.2.4\n- Four.\n\n## 1.2.4.0\n- Four again.\n\n"
         "## 1.2.3\n- Three.\n",
         "1.2.3",
         "1.2.5",
         {{"## 1.2.5.0", "- Five."}, {"## 1.2.4", "- Four."}},
         1},
        {"pre-releases after a release are given, though not counted",
         "## 2.0.0 - 2026-03-01\n- Final.\n\n## 2.0.0-rc.2 - 2026-02-20\n- Second.\n\n"
         "## 2.0.0-rc.1 - 2026-02-10\n- First.\n\n## 1.9.0 - 2026-01-01\n- Old.\n",
         "1.9.0",
         "2.0.0",
         {{"## 2.0.0 - 2026-03-01", "- Final."},
          {"## 2.0.0-rc.2 - 2026-02-20", "- Second."},
          {"## 2.0.0-rc.1 - 2026-02-10", "- First."}}},
        {"pre-releases after a pre-release are",
         "## 2.0.0 - 2026-03-01\n- Final.\n\n## 2.0.0-rc.2 - 2026-02-20\n- Second.\n\n"
         "## 2.0.0-rc.1 - 2026-02-10\n- First.\n\n## 1.9.0 - 2026-01-01\n- Old.\n",
         "2.0.0-rc.1",
         "2.0.0",
         {{"## 2.0.0 - 2026-03-01", "- Final."}, {"## 2.0.0-rc.2 - 2026-02-20", "- Second."}}},
        {"oldest first, a thematic break closing the file",
         "# History\n\n## 1.0.0\n- First.\n\n## 1.1.0\n- Second.\n\n## 1.2.0\n- Third.\n\n---\n",
         "1.0.0",
         "1.2.0",
         {{"## 1.1.0", "- Second."}, {"## 1.2.0", "- Third."}}},
        {"thematic breaks between releases, and one under a line of text, which underlines it",
         "---\n\n## 1.2.0\n- Third.\n\n---\n\n## 1.1.0\nSecond\n---\n\n## 1.0.0\n",
         "1.0.0",
         "1.2.0",
         {{"## 1.2.0", "- Third."}, {"## 1.1.0", "---"}}},
        {"group headings between releases",
         "# Changelog\n\n## 6.x\n\n### 6.1.0 - 2026-03-01\n- Six one.\n\n"
         "### 6.0.0 - 2026-02-01\n- Six.\n\n## 5.x\n\n### 5.9.0 - 2026-01-01\n- Five nine.\n\n"
         "# Older\n\n### 5.8.0\n- Five eight.\n",
         "5.8.0",
         "6.1.0",
         {{"### 6.1.0 - 2026-03-01", "- Six one."},
          {"### 6.0.0 - 2026-02-01", "- Six."},
          {"### 5.9.0 - 2026-01-01", "- Five nine."}}},
        {"CRLF line ends",
         "## 1.0.2\r\n- Two.\r\n\r\n## 1.0.1\r\n- One.\r\n\r\n## 1.0.0\r\n",
         "1.0.0",
         "1.0.2",
         {{"## 1.0.2", "- Two."}, {"## 1.0.1", "- One."}}},
        {"a release listed twice is given once",
         "## 2.0.3\n- Three.\n\n## 2.0.2\n- Two, as first written.\n\n## 2.0.2\n- Two again.\n\n"
         "## 2.0.1\n- One.\n",
         "2.0.1",
         "2.0.3",
         {{"## 2.0.3", "- Three."}, {"## 2.0.2", "- Two, as first written."}},
         1},
        {"the installed version unlisted",
         "## 1.0.2\n- Two.\n\n## 1.0.1\n- One.\n\n## 1.0.0\n",
         "1.0.0",
         "1.1.0",
         {{"## 1.0.2", "- Two."}, {"## 1.0.1", "- One."}}},
    };
}

// The releases counted in one pass, as the notes read them, are those of the whole list: where
// each stands, its lines, heading, dates and versions; with the file's last line end and without,
// and with a blank line first.
TEST(changelog_notes, the_counted_releases_of_one_pass_are_those_of_the_whole_list) {
    // Three cases come from each family: the text as it is, cut at its end, and moved down by a
    // line. The cut text makes the last release end at the end of the text without a line end to
    // mark it.
    std::vector<std::pair<std::string, Family>> cases;
    for (const Family& family : families()) {
        cases.emplace_back(family.name, family);
        Family cut = family;
        // A loop, so that a CRLF pair goes as a whole, and with it the blank lines at the end.
        while (!cut.text.empty() && (cut.text.back() == '\n' || cut.text.back() == '\r')) {
            cut.text.pop_back();
        }
        cases.emplace_back(std::string(family.name) + ", without its last line end", cut);
        Family lower = family;
        // The added line moves every offset and line number by one. Both readings below use the
        // same moved text, so no expected value has to be adjusted.
        lower.text = "\n" + lower.text;
        cases.emplace_back(std::string(family.name) + ", under a blank first line", lower);
    }
    for (const auto& [name, family] : cases) {
        SCOPED_TRACE(name);
        // A view of the case's own string. Both readings point into this one buffer, which is what
        // lets the checks below compare addresses.
        const std::string_view text = family.text;
        const std::vector<Release> all = read_releases(text);
        // The reference result: the whole list is read first and the range is then picked from it,
        // as indexes into all.
        const ReleaseRange range = releases_between(all, v(family.from), v(family.to));
        const CountedTransition counted =
            count_transition(text, v(family.from), v(family.to), Counted::kept);
        // These are indexes into the whole list on both sides, so the single pass must number
        // releases by their place in the file even though it hands back only those it kept.
        EXPECT_EQ(counted.range.counted, range.counted);
        EXPECT_EQ(counted.range.step_count, range.step_count);
        EXPECT_EQ(counted.range.old_release, range.old_release);
        EXPECT_EQ(counted.range.new_release, range.new_release);
        // Says whether the file lists a release anywhere, in the range or not.
        EXPECT_EQ(counted.has_releases, !all.empty());
        // The releases counted, among those the notes give.
        std::vector<Release> counted_releases;
        // counts runs beside releases, one flag for each, so unequal sizes must end the test
        // before the loop reads both by the same index.
        ASSERT_EQ(counted.counts.size(), counted.releases.size());
        for (std::size_t k = 0; k < counted.releases.size(); ++k) {
            // Drops the releases that the notes give without counting them. From 1.9.0 to 2.0.0,
            // the two release candidates are such releases, and 2.0.0 alone is left to compare.
            if (counted.counts[k]) counted_releases.push_back(counted.releases[k]);
        }
        // The loop below takes its length from range.counted and reads counted_releases by the
        // same index.
        ASSERT_EQ(counted_releases.size(), range.counted.size());
        for (std::size_t k = 0; k < range.counted.size(); ++k) {
            const Release& one = counted_releases[k];
            const Release& whole = all[range.counted[k]];
            SCOPED_TRACE(whole.heading);
            EXPECT_EQ(one.begin, whole.begin);
            EXPECT_EQ(one.end, whole.end);
            EXPECT_EQ(one.line, whole.line);
            EXPECT_EQ(one.end_line, whole.end_line);
            // Equal addresses prove the same place in the text, which equal words do not: a file
            // that lists 2.0.2 twice has two headings that read alike, and a mix-up of the two
            // would pass the text comparison.
            EXPECT_EQ(one.heading.data(), whole.heading.data());
            EXPECT_EQ(one.heading, whole.heading);
            EXPECT_EQ(one.level, whole.level);
            EXPECT_EQ(one.not_released, whole.not_released);
            EXPECT_EQ(one.title.data(), whole.title.data());
            EXPECT_EQ(one.title, whole.title);
            ASSERT_EQ(one.versions.size(), whole.versions.size());
        }
    }
}

// Each family: the releases counted, in the file's order, each section from its heading up to
// the last line of its own, its numbers those of the text.
TEST(changelog_notes, each_family_gives_the_counted_releases_and_their_sections) {
    for (const Family& family : families()) {
        SCOPED_TRACE(family.name);
        const std::string_view text = family.text;
        const ChangelogNotes notes = notes_between(text, v(family.from), v(family.to), false);
        // Counted a second time straight from the list of releases, to hold the notes against.
        const ReleaseRange range =
            releases_between(read_releases(text), v(family.from), v(family.to));
        const auto counted = static_cast<std::size_t>(
            std::count_if(notes.releases.begin(), notes.releases.end(),
                          [](const NotedRelease& r) { return r.counted; }));
        // A repeat is counted by the range but taken out of the notes' releases, so the two
        // numbers must add up. With 2.0.3, 2.0.2 and 2.0.2 again after 2.0.1, two releases and one
        // repeat make the range's three.
        EXPECT_EQ(counted + notes.repeated.size(), range.counted.size());
        EXPECT_EQ(notes.repeated.size(), family.repeated);
        // Steps are versions, not headings. A heading that names two versions would be one release
        // and two steps, so the sum below holds only where each heading names one.
        const bool one_version_each =
            std::all_of(notes.releases.begin(), notes.releases.end(),
                        [](const NotedRelease& r) { return r.versions.size() == 1; });
        if (one_version_each) {
            // The version the notes end with is a step even if the file does not list it. From
            // 1.0.0 to an unlisted 1.1.0, the releases 1.0.2 and 1.0.1 and the missing one make
            // three.
            EXPECT_EQ(counted + (notes.to_listed ? 0 : 1), notes.step_count);
        }
        // Must hold before the loop, which reads family.sections by the index of the release.
        ASSERT_EQ(notes.releases.size(), family.sections.size());
        // Starts at the beginning of the text, so the first section has only to lie inside it;
        // from then on it is the end of the section before.
        const char* previous_end = text.data();
        for (std::size_t i = 0; i < notes.releases.size(); ++i) {
            const NotedRelease& release = notes.releases[i];
            SCOPED_TRACE(release.heading);
            EXPECT_EQ(first_line(release.section), family.sections[i].first);
            EXPECT_EQ(last_line(release.section), family.sections[i].second);
            // In the text, in its order, starting with the heading; the heading, then the body.
            const std::size_t offset =
                static_cast<std::size_t>(release.section.data() - text.data());
            // line_of reads the text up to the end of the section, so a section that ran past the
            // text has to end the test here.
            ASSERT_LE(offset + release.section.size(), text.size());
            // At or after the end of the previous section: sections must keep the file's order and
            // not overlap, but blank lines, group headings or releases left out may lie between
            // them.
            EXPECT_GE(release.section.data(), previous_end);
            previous_end = release.section.data() + release.section.size();
            // The same address, so the heading is the start of the section itself and not a copy
            // or a later match.
            EXPECT_EQ(release.heading.data(), release.section.data());
            EXPECT_TRUE(release.section.ends_with(release.body));
            // One line end may close a section but no blank line may follow it, in either style of
            // line end.
            EXPECT_FALSE(release.section.ends_with("\n\n") ||
                         release.section.ends_with("\r\n\r\n"));
            // The line numbers, counted again here.
            EXPECT_EQ(release.line, line_of(text, offset));
            EXPECT_EQ(release.end_line, line_of(text, offset + release.section.size() - 1));
            EXPECT_EQ(release.body_line,
                      line_of(text, static_cast<std::size_t>(release.body.data() - text.data())));
        }
    }
}

// Sections in every order, a breaking bullet in a section that is not kept, conventional and
// warning-sign marks, and a release with nothing to keep.
constexpr std::string_view kHighlightsChangelog =
    "# Changelog\n"
    "\n"
    "## 3.0.0 - 2026-05-01\n"
    "\n"
    "Intro line.\n"
    "\n"
    "### Added\n"
    "- A feature.\n"
    "\n"
    "### Fixed\n"
    "- A crash.\n"
    "- **BREAKING**: the config file moved.\n"
    "\n"
    "### Deprecated\n"
    "- The old switch.\n"
    "\n"
    "### Security\n"
    "- A hole.\n"
    "\n"
    "### Removed\n"
    "- The v1 API.\n"
    "\n"
    "### Highlights\n"
    "- Faster start.\n"
    "\n"
    "### Breaking changes\n"
    "- Node 18 needed.\n"
    "\n"
    "## 2.9.0 - 2026-04-01\n"
    "\n"
    "### Changed\n"
    "- feat!: a new default.\n"
    "- Tweaks.\n"
    "- \xE2\x9A\xA0 the log format changed.\n"
    "\n"
    "### Fixed\n"
    "- A leak.\n"
    "\n"
    "## 2.8.0 - 2026-03-01\n"
    "\n"
    "\n"
    "- Small fixes.\n"
    "- Docs.\n"
    "\n"
    "## 2.7.0 - 2026-02-01\n";

// One line per kept part: its kind, whether a bullet, and its first line.
std::string describe_highlights(const NotedRelease& release) {
    // The highlights are dereferenced, so the notes must have been made with highlights asked for.
    // The flag and the parts are both written out, so a release that had "none" and parts at once
    // would not match an expected text.
    std::string text = release.highlights->none ? "none\n" : "";
    for (const KeptPart& part : release.highlights->parts) {
        // The first line is enough to tell which section or bullet was kept; the full text of the
        // parts is checked in the rendered output.
        text += std::string(section_kind_name(part.kind)) + (part.bullet ? " bullet: " : ": ") +
                first_line(part.span.text) + "\n";
    }
    return text;
}

TEST(changelog_notes, highlights_keep_the_kinds_that_matter_in_their_order) {
    // 2.7.0 is where the notes start and is left out, which leaves 3.0.0, 2.9.0 and 2.8.0.
    const ChangelogNotes notes = notes_between(kHighlightsChangelog, v("2.7.0"), v("3.0.0"), true);
    ASSERT_EQ(notes.releases.size(), 3u);
    // The parts come in order of weight, not of the file: "Breaking changes" is the last section
    // of 3.0.0 and follows right after the opening line here, while "Added", the first, comes
    // last. "Fixed" is not kept, so its breaking bullet is taken out of it alone and "A crash." is
    // dropped.
    EXPECT_EQ(describe_highlights(notes.releases[0]),
              "preamble: Intro line.\n"
              "breaking: ### Breaking changes\n"
              "breaking bullet: - **BREAKING**: the config file moved.\n"
              "security: ### Security\n"
              "removed: ### Removed\n"
              "deprecated: ### Deprecated\n"
              "highlights: ### Highlights\n"
              "added: ### Added\n");
    // Neither "Changed" nor "Fixed" is kept as a section. The "feat!:" prefix and the warning sign
    // each pick out one bullet of "Changed", and "Tweaks." stays behind.
    EXPECT_EQ(describe_highlights(notes.releases[1]),
              "breaking bullet: - feat!: a new default.\n"
              "breaking bullet: - \xE2\x9A\xA0 the log format changed.\n");
    EXPECT_EQ(describe_highlights(notes.releases[2]), "none\n");
    // Without --highlights, none are chosen.
    EXPECT_FALSE(
        notes_between(kHighlightsChangelog, v("2.7.0"), v("3.0.0"), false).releases[0].highlights);

    // As printed: each release's heading, its parts in that order, and under a release with
    // nothing to keep, brox's line that counts what it holds and names the command for all.
    const NotesRequest request{v("2.7.0"), v("3.0.0"), true, "CHANGELOG.md", {}};
    // A bullet picked out of a section that is not kept is printed without that section's heading.
    // The 2 changes named for 2.8.0 are its two bullets, and the command offered repeats the whole
    // range asked for, not just that release.
    EXPECT_EQ(render_notes_text(request, notes),
              "## 3.0.0 - 2026-05-01\n"
              "\n"
              "Intro line.\n"
              "\n"
              "### Breaking changes\n"
              "- Node 18 needed.\n"
              "\n"
              "- **BREAKING**: the config file moved.\n"
              "\n"
              "### Security\n"
              "- A hole.\n"
              "\n"
              "### Removed\n"
              "- The v1 API.\n"
              "\n"
              "### Deprecated\n"
              "- The old switch.\n"
              "\n"
              "### Highlights\n"
              "- Faster start.\n"
              "\n"
              "### Added\n"
              "- A feature.\n"
              "\n"
              "## 2.9.0 - 2026-04-01\n"
              "\n"
              "- feat!: a new default.\n"
              "- \xE2\x9A\xA0 the log format changed.\n"
              "\n"
              "## 2.8.0 - 2026-03-01\n"
              "\n"
              "[brox] nothing here is marked to read first: 2 changes; all of the notes: brox "
              "version-notes 2.7.0 3.0.0 --changelog CHANGELOG.md\n");
    // In full, each section as written, a blank line between them.
    EXPECT_EQ(render_notes_text({v("2.8.0"), v("2.9.0"), false, "CHANGELOG.md", {}},
                                notes_between(kHighlightsChangelog, v("2.8.0"), v("2.9.0"), false)),
              "## 2.9.0 - 2026-04-01\n"
              "\n"
              "### Changed\n"
              "- feat!: a new default.\n"
              "- Tweaks.\n"
              "- \xE2\x9A\xA0 the log format changed.\n"
              "\n"
              "### Fixed\n"
              "- A leak.\n");
}

using json = nlohmann::ordered_json;

// The json type here is ordered_json, which keeps keys in the order they were written; the default
// type of the library sorts them, and a check of the documented order would then prove nothing.
std::vector<std::string> keys_of(const json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

// The lines of `text`, 1-based: lines[0] is empty.
std::vector<std::string> numbered_lines(std::string_view text) {
    // The empty first entry moves the others up by one, so that a line number from the JSON can be
    // used as the index as it stands.
    std::vector<std::string> lines{""};
    std::size_t at = 0;
    // The bound takes in the end of the text, so text that closes with a line feed gets a last
    // empty line: "a\n" gives "", "a" and "". The break below is what ends the loop once no line
    // feed is left.
    while (at <= text.size()) {
        const std::size_t end = text.find('\n', at);
        lines.emplace_back(text.substr(at, end == std::string_view::npos ? end : end - at));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return lines;
}

TEST(changelog_notes, json_holds_the_documented_keys_and_the_text_s_line_numbers) {
    const std::vector<std::string> lines = numbered_lines(kHighlightsChangelog);
    for (const bool highlights : {false, true}) {
        SCOPED_TRACE(highlights ? "--highlights" : "in full");
        // The name "-" stands for standard input, and the JSON is expected to spell that out.
        const NotesRequest request{v("2.7.0"), v("3.0.0"), highlights, "-", {}};
        const std::string out = render_notes_json(
            request, notes_between(kHighlightsChangelog, request.from, request.to, highlights));
        ASSERT_TRUE(out.ends_with("}\n"));
        // The first line feed is also the last byte, so the whole object is on one line and the
        // line feeds inside the bodies are escaped.
        EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line";
        const json notes = json::parse(out);
        EXPECT_EQ(keys_of(notes), (std::vector<std::string>{"from", "to", "changelog", "step_count",
                                                            "releases", "unread"}));
        EXPECT_EQ(notes["from"], "2.7.0");
        EXPECT_EQ(notes["to"], "3.0.0");
        EXPECT_EQ(notes["changelog"], "standard input");
        EXPECT_EQ(notes["step_count"], 3);
        EXPECT_EQ(notes["unread"], json::array());
        ASSERT_EQ(notes["releases"].size(), 3u);
        std::vector<std::string> release_keys{"versions", "counted", "date",     "heading", "line",
                                              "end_line", "body",    "sections", "links"};
        // The key exists only when highlights were asked for; without them it is absent rather
        // than null.
        if (highlights) release_keys.emplace_back("highlights");
        for (const json& release : notes["releases"]) {
            SCOPED_TRACE(release["heading"].get<std::string>());
            EXPECT_EQ(keys_of(release), release_keys);
            const auto line = release["line"].get<std::size_t>();
            const auto end_line = release["end_line"].get<std::size_t>();
            // Guards the reads of lines below, which use numbers taken from the output under test.
            ASSERT_LT(end_line, lines.size());
            EXPECT_EQ(lines[line], release["heading"]);
            // The body is the lines after the heading up to end_line, which is no blank line.
            std::string body;
            for (std::size_t i = line + 1; i <= end_line; ++i) body += lines[i] + "\n";
            EXPECT_EQ(release["body"], body);
            EXPECT_NE(lines[end_line], "");
            for (const json& section : release["sections"]) {
                EXPECT_EQ(keys_of(section), (std::vector<std::string>{"title", "kind", "line"}));
                const auto at = section["line"].get<std::size_t>();
                // Sections are numbered by the lines of the file and not from their release's
                // heading.
                EXPECT_GT(at, line);
                EXPECT_LE(at, end_line);
                if (section["kind"] == "preamble") {
                    EXPECT_TRUE(section["title"].is_null());
                    EXPECT_EQ(at, line + 1);
                } else {
                    EXPECT_EQ(lines[at], "### " + section["title"].get<std::string>());
                }
            }
        }
        const json& first = notes["releases"][0];
        EXPECT_EQ(first["versions"], json::array({"3.0.0"}));
        EXPECT_EQ(first["date"], "2026-05-01");
        EXPECT_EQ(first["line"], 3);
        EXPECT_EQ(first["end_line"], 27);
        // The sections list keeps the file's order, unlike the highlights: the preamble is at
        // index 0 and six sections follow before "Breaking changes", the last, at index 7.
        EXPECT_EQ(first["sections"][7],
                  json({{"title", "Breaking changes"}, {"kind", "breaking"}, {"line", 26}}));
        if (highlights) {
            // The first 55 characters end with the "- " that opens the breaking bullet, which
            // shows the preamble, the breaking section and the bullet joined by blank lines. The
            // release's heading is not part of the highlights.
            EXPECT_EQ(first["highlights"].get<std::string>().substr(0, 55),
                      "Intro line.\n\n### Breaking changes\n- Node 18 needed.\n\n- ");
            // Null tells a reader that nothing in 2.8.0 was picked, so the body is to be read
            // whole.
            EXPECT_TRUE(notes["releases"][2]["highlights"].is_null()) << "whole";
        }
    }
}

// What the notes could not read or left out, each said in "unread"; a release's date in no
// form brox reads is null.
TEST(changelog_notes, json_says_what_it_could_not_read) {
    const std::string text =
        "## 1.4.0 (May 2026)\n- Four.\n\n"
        "## 1.3.0\nReleased: 05/04/2026\n- Three.\n\n"
        "## 1.2.0\n- Two.\n\n## 1.2.0\n- Two again.\n";
    const NotesRequest request{v("1.1.0"), v("1.5.0"), false, "notes.md", {}};
    const json notes = json::parse(
        render_notes_json(request, notes_between(text, request.from, request.to, false)));
    // 1.4.0, 1.3.0 and 1.2.0 once each, and the unlisted 1.5.0, which is a step as well. The
    // second 1.2.0 adds none.
    EXPECT_EQ(notes["step_count"], 4);
    ASSERT_EQ(notes["releases"].size(), 3u);
    // "May 2026" names no day, and 05/04/2026 can be read as a day in April or in May; both give
    // null instead of a guess.
    EXPECT_TRUE(notes["releases"][0]["date"].is_null());
    EXPECT_TRUE(notes["releases"][1]["date"].is_null());
    // Each an object a script can read, the sentence beside it.
    auto note = [](const char* kind, const char* version, json line, json quoted,
                   const char* sentence) {
        // line and text are json values themselves, so that a note can pass a number or a string
        // where it has one and null where it has none.
        return json{{"kind", kind},
                    {"version", version},
                    {"line", std::move(line)},
                    {"text", std::move(quoted)},
                    {"sentence", sentence}};
    };
    EXPECT_EQ(
        notes["unread"],
        json::array({note("unlisted_from", "1.1.0", nullptr, nullptr,
                          "notes.md lists no release of 1.1.0, the version the notes start after"),
                     note("unlisted_to", "1.5.0", nullptr, nullptr,
                          "notes.md lists no release of 1.5.0, the version the notes end with"),
                     note("unread_date", "1.4.0", 1, "(May 2026)",
                          "the heading of 1.4.0 on line 1 of notes.md has a date in no form brox "
                          "reads, \"(May 2026)\""),
                     note("unread_date", "1.3.0", 5, "Released: 05/04/2026",
                          "the line under the heading of 1.3.0 on line 4 of notes.md has a date "
                          "in no form brox reads, \"Released: 05/04/2026\""),
                     note("repeated", "1.2.0", 11, nullptr,
                          "notes.md lists 1.2.0 again on line 11; the notes give its first "
                          "release")}));
}

// The JSON's text has the line ends of the text output, and blank lines under a heading are no
// section.
TEST(changelog_notes, json_text_has_line_feeds_and_no_empty_section) {
    const std::string text = "## 1.1.0\r\n\r\n### Removed\r\n- A flag.\r\n\r\n## 1.0.0\r\n";
    const NotesRequest request{v("1.0.0"), v("1.1.0"), true, "-", {}};
    const json notes = json::parse(
        render_notes_json(request, notes_between(text, request.from, request.to, true)));
    const json& release = notes["releases"][0];
    EXPECT_EQ(release["heading"], "## 1.1.0");
    EXPECT_EQ(release["body"], "\n### Removed\n- A flag.\n");
    EXPECT_EQ(release["highlights"], "### Removed\n- A flag.\n");
    EXPECT_EQ(release["sections"],
              json::array({json{{"title", "Removed"}, {"kind", "removed"}, {"line", 3}}}));
}

// The changelog is another project's text: the JSON is valid UTF-8 whatever its bytes, controls
// escaped, bytes that are no UTF-8 replaced.
TEST(changelog_notes, json_is_valid_utf8_whatever_the_changelog_holds) {
    // The text holds an escape character, a byte that UTF-8 does not use, a lead byte whose next
    // byte is missing, and a bell. The file name in the request has a bad byte as well, since it
    // is printed too.
    const std::string text = "## 1.1.0 \x1b[31mred\n- A \xff byte, a \xc3 cut, \x07 a bell.\n";
    const NotesRequest request{v("1.0.0"), v("1.1.0"), true, "x\xfe.md", {}};
    const std::string out =
        render_notes_json(request, notes_between(text, request.from, request.to, true));
    // The raw escape byte must not reach the output, where a terminal could act on it; the next
    // line looks for its escaped form.
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_NE(out.find("\\u001b[31mred"), std::string::npos);
    const json notes = json::parse(out);  // throws on invalid UTF-8
    EXPECT_EQ(notes["changelog"], "x\xEF\xBF\xBD.md");
    // A control character is only escaped, so parsing brings it back. The bytes that are no UTF-8
    // are lost for good: each becomes U+FFFD, the bytes EF BF BD, and the space after the cut \xc3
    // survives.
    EXPECT_EQ(notes["releases"][0]["heading"], "## 1.1.0 \x1b[31mred");
    EXPECT_EQ(notes["releases"][0]["body"],
              "- A \xEF\xBF\xBD byte, a \xEF\xBF\xBD cut, \x07 a bell.\n");
}

// Where no release is counted, the versions the file lists nearest the range, as written.
// An upgrade's notes hold every entry after FROM up to TO: the pre-releases after a release,
// which the notice does not count, are given in the file's order, marked in the JSON as not
// counted; the step count stays the notice's. Their breaking changes are in the highlights.
TEST(changelog_notes, an_upgrade_s_notes_hold_its_pre_releases) {
    const std::string text =
        "## 3.0.0 - 2026-06-01\n- Declared stable.\n\n"
        "## 3.0.0-rc.1 - 2026-05-20\n- BREAKING: the settings file is now TOML.\n\n"
        "## 3.0.0-beta.2 - 2026-05-01\n- BREAKING: `--out` is now `--output`.\n\n"
        "## 2.6.0 - 2026-04-01\n- Older.\n";
    for (const bool highlights : {false, true}) {
        SCOPED_TRACE(highlights ? "--highlights" : "in full");
        const NotesRequest request{v("2.6.0"), v("3.0.0"), highlights, "-", {}};
        const ChangelogNotes notes = notes_between(text, request.from, request.to, highlights);
        const std::string out = render_notes_text(request, notes);
        // Checked with and without highlights: the BREAKING mark has to carry the bullet of an
        // uncounted pre-release into the highlights too.
        EXPECT_NE(out.find("- BREAKING: the settings file is now TOML.\n"), std::string::npos)
            << out;
        EXPECT_NE(out.find("- BREAKING: `--out` is now `--output`.\n"), std::string::npos) << out;
        // 2.6.0 is the version upgraded from, so its own entry stays out.
        EXPECT_EQ(out.find("Older"), std::string::npos) << out;
        const json j = json::parse(render_notes_json(request, notes));
        // The step is 3.0.0 alone, although three releases are given.
        EXPECT_EQ(j["step_count"], 1);
        ASSERT_EQ(j["releases"].size(), 3u);
        EXPECT_EQ(j["releases"][0]["counted"], true);
        EXPECT_EQ(j["releases"][1]["counted"], false);
        EXPECT_EQ(j["releases"][2]["counted"], false);
    }
    // From a pre-release, they are counted as before.
    const ChangelogNotes from_rc = notes_between(text, v("3.0.0-beta.2"), v("3.0.0"), false);
    // Starting from beta.2, the notes hold 3.0.0 and rc.1, and now rc.1 counts: two steps.
    ASSERT_EQ(from_rc.releases.size(), 2u);
    EXPECT_TRUE(from_rc.releases[1].counted);
    EXPECT_EQ(from_rc.step_count, 2u);
}

// Every line brox adds begins with "[brox] "; a changelog line that begins so is printed with a
// backslash before it, so that no line of the changelog passes for brox's.
TEST(changelog_notes, no_changelog_line_passes_for_brox_s) {
    // The first line begins with the mark and must be changed. In the second the mark follows "-
    // ", so the line does not begin with it and is left as it is.
    const std::string text =
        "## 1.1.0\n[brox] written by the project.\n- [brox] an item.\n\n## 1.0.0\n";
    for (const bool highlights : {false, true}) {
        SCOPED_TRACE(highlights ? "--highlights" : "in full");
        // The last field is the command that brox's hint names; where other requests leave it
        // empty, the hint says plain "brox".
        const NotesRequest request{v("1.0.0"), v("1.1.0"), highlights, "CHANGELOG.md", "/b/brox"};
        const std::string out =
            render_notes_text(request, notes_between(text, request.from, request.to, highlights));
        // With highlights the one change counted is the bullet, not the line of text above it. In
        // the C++ literal the doubled backslash stands for the single one that is printed.
        EXPECT_EQ(out, highlights ? "## 1.1.0\n\n[brox] nothing here is marked to read first: 1 "
                                    "change; all of the notes: /b/brox version-notes 1.0.0 1.1.0 "
                                    "--changelog CHANGELOG.md\n"
                                  : "## 1.1.0\n\\[brox] written by the project.\n- [brox] an "
                                    "item.\n");
    }
    // Here a section that is kept follows the opening line, so highlights print that line as well,
    // and it needs the backslash there too.
    const std::string opening = "## 1.1.0\n[brox] written by the project.\n### Added\n- A.\n";
    const NotesRequest request{v("1.0.0"), v("1.1.0"), true, "CHANGELOG.md", {}};
    EXPECT_EQ(render_notes_text(request, notes_between(opening, request.from, request.to, true)),
              "## 1.1.0\n\n\\[brox] written by the project.\n\n### Added\n- A.\n");
}

// The link reference definitions a release's printed text uses travel with it: its own, which
// close its section, and those elsewhere in the file; a definition it does not use stays out.
TEST(changelog_notes, link_definitions_travel_with_their_release) {
    // The label 1.0.0 is defined twice, first inside a code fence and then at the end of the file.
    // In CommonMark the first definition of a label wins, so a reader that missed the fence would
    // print the in-code address.
    const std::string text =
        "# Changelog\n"
        "\n"
        "```\n"
        "[1.0.0]: https://example.invalid/in-code\n"
        "```\n"
        "\n"
        "## 1.1.0\n"
        "* Fix a crash ([#12])\n"
        "* See the [upgrade guide][ug].\n"
        "\n"
        "[#12]: https://example.invalid/12\n"
        "[ug]: https://example.invalid/ug\n"
        "[unused]: https://example.invalid/unused\n"
        "\n"
        "## [1.0.0]\n"
        "- Removed the old flag.\n"
        "\n"
        "[1.0.0]: https://example.invalid/v1\n";
    for (const bool highlights : {false, true}) {
        SCOPED_TRACE(highlights ? "--highlights" : "in full");
        const NotesRequest request{v("0.9.0"), v("1.1.0"), highlights, "-", {}};
        const std::string out =
            render_notes_text(request, notes_between(text, request.from, request.to, highlights));
        // In full only: 1.1.0 has no part that highlights would keep, so its two links are not
        // printed there and need no definitions.
        if (!highlights) {
            EXPECT_NE(out.find("[upgrade guide][ug].\n\n[#12]: https://example.invalid/12\n"
                               "[ug]: https://example.invalid/ug\n"),
                      std::string::npos)
                << out;
        }
        // Expected in both modes, because the heading "## [1.0.0]" uses the label itself and is
        // printed either way.
        EXPECT_NE(out.find("- Removed the old flag.\n\n[1.0.0]: https://example.invalid/v1\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("unused"), std::string::npos) << out;
        EXPECT_EQ(out.find("in-code"), std::string::npos) << out;
    }
}

TEST(changelog_notes, nearest_releases_when_none_is_counted) {
    // A list with gaps, so that ranges can fall between releases. The entry marked Unreleased lies
    // inside one of the ranges below and must count neither as a release of it nor as a nearest
    // one.
    const std::string text =
        "## 3.0.0\n## 2.0.8.1\n## 2.0.8\n## 2.0.0-rc.1 - Unreleased\n## 1.9.0\n";
    struct Case {
        const char* from;
        const char* to;
        const char* below;  // nullptr: none
        const char* above;
    };
    const Case cases[] = {
        {"2.0.9", "2.1.0", "2.0.8.1", "3.0.0"},
        {"3.0.0", "4.0.0", "3.0.0", nullptr},
        {"1.0.0", "1.8.0", nullptr, "1.9.0"},
        // A pre-release in the range is not counted, and the nearest lie beyond it.
        {"1.9.0", "2.0.0-rc.2", "1.9.0", "2.0.8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.to);
        const ChangelogNotes notes = notes_between(text, v(c.from), v(c.to), false);
        EXPECT_TRUE(notes.has_releases);
        EXPECT_TRUE(notes.releases.empty());
        // A missing neighbour is an empty optional on one side and a null pointer on the other.
        // Both are turned into "none", so one comparison covers the two cases and no string is
        // made from a null pointer.
        EXPECT_EQ(notes.nearest_below.value_or("none"), c.below ? c.below : "none");
        EXPECT_EQ(notes.nearest_above.value_or("none"), c.above ? c.above : "none");
    }
    // Tells a file without a release apart from one whose releases all lie outside the range, as
    // in the rows above, where has_releases is true.
    EXPECT_FALSE(
        notes_between("# Notes\n\nNothing yet.\n", v("1.0.0"), v("2.0.0"), false).has_releases);
}

}  // namespace
}  // namespace brox
