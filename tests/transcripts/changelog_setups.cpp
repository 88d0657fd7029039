// The changelogs a notice counts releases and finds dates in, one family or shortfall a row:
// what version-status says of it, the block the next Stop would enqueue, and what that Stop
// says. The notice goes from 1.10.7 to 1.10.10 unless a row says otherwise.

#include <unistd.h>

#include "fixtures.h"
#include "home_files.h"
#include "setups.h"

namespace brox_test {
namespace {
namespace fs = std::filesystem;

// A static object in another source file must not call changelog_setups() from its own
// initialiser, since S may not be constructed by then. The rows that lay a perch themselves pass
// it S, the same id that stop() gets, so the Stop speaks for the session that was laid.
const std::string S(kSessionId);

// What every family shows, for an upgrade from `last_seen`. A command that reads the changelog
// joins here, and every family's transcript then shows what it makes of that changelog: the
// notice's count and dates, and the notes of the releases it counts, in full and as highlights.
std::vector<Step> report_block_stop_notes(const std::string& last_seen) {
    // The two status steps stand before stop(), so they report on the Stop still to come and not
    // on the state it leaves. The notes steps do not lean on that state for their starting point:
    // they are given it as an argument, as in version-notes 1.10.7. For the same reason last_seen
    // has to equal the version laid in the home; otherwise the notice and the notes would count
    // from different versions.
    return {session_status(),
            session_status({"--block"}),
            stop(S),
            brox({"version-notes", last_seen}),
            brox({"version-notes", last_seen, "--highlights"}),
            brox({"changelog-check"})};
}

// A pending upgrade from `last_seen` with `changelog` as the plugin's CHANGELOG.md; the steps
// of every family unless `steps` are given.
Setup family(std::string name, std::string about, std::string changelog,
             std::vector<Step> steps = {}, std::string last_seen = "1.10.7") {
    // An empty list means the usual steps, which lets a row change last_seen alone:
    // two_part_and_hotfix passes {} and "1.10.0", and both its home and its notes steps then start
    // from 1.10.0. A row with steps of its own gets last_seen in the home but must name the
    // matching version in the steps itself, as pre_release_installed does with "1.10.10".
    if (steps.empty()) steps = report_block_stop_notes(last_seen);
    // The lambda outlives this call, so it holds its own strings and no references to the
    // parameters. The prefix is added here: rows pass the bare name, while the setups written out
    // in full below spell "changelog_" themselves.
    return {.name = "changelog_" + name,
            .about = std::move(about),
            .lay =
                [changelog = std::move(changelog), last_seen](const fs::path& h) {
                    lay_home(h, last_seen);
                    write_file(h / "CHANGELOG.md", changelog);
                },
            .steps = std::move(steps)};
}

// Four releases written in the heading `form`, where {v} stands for the version and {d} for
// its day in May 2026.
std::string four_releases(std::string_view form) {
    // With the form "## [{v}] - {d}.05.2026", patch 10 gives "## [1.10.10] - 16.05.2026" and patch
    // 7, the last, gives "## [1.10.7] - 13.05.2026". Releases run newest first, and both ends of
    // the default upgrade have a heading, so the families that use this text differ in the heading
    // form alone.
    std::string text = "# Changelog\n";
    for (int patch = 10; patch >= 7; --patch) {
        std::string heading(form);
        // The form must contain {v}: without it find() returns npos and replace() throws
        // std::out_of_range. {d} is optional, as in the no_dates form, and is looked up after this
        // replacement because the version's length can shift it. The first occurrence of each is
        // the one filled in.
        heading.replace(heading.find("{v}"), 3, "1.10." + std::to_string(patch));
        if (std::size_t day = heading.find("{d}"); day != std::string::npos) {
            // Patches 7 to 10 become days 13 to 16, two digits each, so the DD.MM and MM/DD forms
            // need no zero padding.
            heading.replace(day, 3, std::to_string(patch + 6));
        }
        // The bullet names its own release, so printed notes show which sections they were taken
        // from.
        text += "\n" + heading + "\n\n- A change in 1.10." + std::to_string(patch) + ".\n";
    }
    return text;
}

}  // namespace

std::vector<Setup> changelog_setups() {
    // In prereleases the act() step has to stay between the two groups of status steps. Before it
    // the home holds 1.10.7, with three plain releases above it in the changelog; after it
    // 1.10.9-beta.1, with four versions above it: 1.10.9-beta.2, 1.10.9, 1.10.10-rc.1 and 1.10.10.
    // In not_headings the four decoys name 1.10.9 with dates from 1 to 4 January, unlike the 15
    // May of the real heading, so a January date in a transcript tells which decoy was taken for a
    // heading.
    return {
        family("keep_a_changelog", "Keep a Changelog: ## [X.Y.Z] - YYYY-MM-DD",
               std::string(kSixEntryChangelog)),
        family(
            "conventional",
            "conventional-changelog and standard-version: linked versions, dates in "
            "parentheses, patches at level 3",
            "# Changelog\n\n"
            "## [1.10.10](https://example.invalid/compare/v1.10.9...v1.10.10) (2026-05-16)\n\n"
            "### Bug Fixes\n\n* **hook:** a fix ([abc1234](https://example.invalid/c/abc1234))\n\n"
            "### [1.10.9](https://example.invalid/compare/v1.10.8...v1.10.9) (2026-05-15)\n\n"
            "* another fix\n\n"
            "## [1.10.8](https://example.invalid/compare/v1.10.7...v1.10.8) (2026-05-14)\n\n"
            "### Features\n\n* a feature\n\n"
            "## [1.10.7](https://example.invalid/compare/v1.10.6...v1.10.7) (2026-05-13)\n"),
        family("setext", "setext headings, underlined with === and ---",
               "Changelog\n=========\n\n"
               "1.10.10 (2026-05-16)\n====================\n\n- A fix.\n\n"
               "1.10.9 (2026-05-15)\n-------------------\n\n- Another.\n\n"
               "1.10.8 (2026-05-14)\n---\n\nNotes of 1.10.8.\n\n"
               "1.10.7 (2026-05-13)\n===\n"),
        family("setext_title_of_two_lines",
               "a setext heading whose second title line begins \"12.\", which does not start a "
               "list inside a paragraph",
               "# Changelog\n\n"
               "1.10.10 (2026-05-16), the last release of\n12. May, a quiet month\n"
               "-----------------------------------------\n\n- A fix.\n\n"
               "## 1.10.9 (2026-05-15)\n\n## 1.10.8 (2026-05-14)\n\n## 1.10.7 (2026-05-13)\n"),
        family("no_dates", "changesets: versions without dates", four_releases("## {v}")),
        family("month_names", "dates written with English month names, and a weekday",
               "# Changelog\n\n## 1.10.10 (May 16th, 2026)\n\n## [1.10.9] - 15 May 2026\n\n"
               "## v1.10.8 – Thursday, 14 May 2026\n\n## 1.10.7 (Wed, 13 May 2026)\n"),
        family("day_month_year", "dates written DD.MM.YYYY",
               four_releases("## [{v}] - {d}.05.2026")),
        family("dates_under_the_heading",
               "dates on the line under each heading: after a bold label, emphasised before a "
               "link, as a list item's first words, in a code span",
               "# Changelog\n\n## 1.10.10\n**Release date:** 2026-05-16\n\n- A fix.\n\n"
               "## 1.10.9\n_2026-05-15_  [Diff](https://example.invalid/compare)\n\n"
               "## 1.10.8\n - 2026-05-14 - [3 commits](https://example.invalid/compare)\n\n"
               "## 1.10.7\n`13 May 2026`\n"),
        family("unread_dates", "dates in a form brox does not read (05/16/2026), for both versions",
               four_releases("## [{v}] - 05/{d}/2026")),
        family("unread_new_date", "a date in a form brox does not read for the installed version",
               "# Changelog\n\n## [1.10.10] - 16/05/2026\n\n## [1.10.9] - 2026-05-15\n\n"
               "## [1.10.8] - 2026-05-14\n\n## [1.10.7] - 2026-05-13\n"),
        family("unread_old_date_and_no_new_heading",
               "no heading for the installed version, and an unread date for the last seen one",
               "# Changelog\n\n## [1.10.9] - 2026-05-15\n\n## [1.10.8] - 2026-05-14\n\n"
               "## [1.10.7] - 13/05/2026\n"),
        family("invalid_calendar_date", "a date that is no day of the calendar: 2026-02-30",
               "# Changelog\n\n## [1.10.10] - 2026-02-30\n\n## [1.10.9] - 2026-05-15\n\n"
               "## [1.10.8] - 2026-05-14\n\n## [1.10.7] - 2026-05-13\n"),
        family("no_old_heading", "no heading for the last seen version",
               "# Changelog\n\n## [1.10.10] - 2026-05-16\n\n## [1.10.9] - 2026-05-15\n\n"
               "## [1.10.8] - 2026-05-14\n"),
        family("no_new_heading", "no heading for the installed version",
               "# Changelog\n\n## [1.10.9] - 2026-05-15\n\n## [1.10.8] - 2026-05-14\n\n"
               "## [1.10.7] - 2026-05-13\n"),
        family("neither_heading", "no heading for either version",
               "# Changelog\n\n## [1.10.9] - 2026-05-15\n\n## [1.10.8] - 2026-05-14\n"),
        family("no_release_heading", "a changelog with no release heading",
               "# Changelog\n\nNothing released yet.\n\n## Unreleased\n\n- Work.\n"),
        {.name = "changelog_missing",
         .about = "no CHANGELOG.md in the plugin root",
         .lay =
             [](const fs::path& h) {
                 // This row lays the perch and the sentinel itself, as family() would write a
                 // CHANGELOG.md. getpid() gives the perch the pid of the process running the
                 // setup, one that exists at that moment. The 1.10.7 written next must stay equal
                 // to the argument of report_block_stop_notes() below, since no shared last_seen
                 // ties the two together here.
                 lay_perch(h, std::string(kPerchId), S, ::getpid());
                 write_sentinel(h, "1.10.7");
             },
         .steps = report_block_stop_notes("1.10.7")},
        {.name = "changelog_directory",
         .about = "a directory in CHANGELOG.md's place",
         .lay =
             [](const fs::path& h) {
                 lay_perch(h, std::string(kPerchId), S, ::getpid());
                 write_sentinel(h, "1.10.7");
                 // create_directory() makes the last path component alone, so h has to exist by
                 // now. The name can then be found, but reading it as a file fails with EISDIR, a
                 // different error from the ENOENT of a missing file.
                 fs::create_directory(h / "CHANGELOG.md");
             },
         .steps = report_block_stop_notes("1.10.7")},
        {.name = "changelog_no_plugin_root",
         .about = "ZERIRA_PLUGIN_ROOT unset: there is no changelog to read",
         .lay = [](const fs::path& h) { lay_home(h, "1.10.7"); },
         .env = {{"ZERIRA_PLUGIN_ROOT", std::nullopt}},
         .steps = report_block_stop_notes("1.10.7")},
        family("prereleases",
               "pre-releases between the versions: not counted after a release, counted after a "
               "pre-release",
               "# Changelog\n\n## [1.10.10] - 2026-05-16\n\n## [1.10.10-rc.1] - 2026-05-15\n\n"
               "## [1.10.9] - 2026-05-14\n\n## [1.10.9-beta.2] - 2026-05-13\n\n"
               "## [1.10.9-beta.1] - 2026-05-12\n\n## [1.10.8] - 2026-05-11\n\n"
               "## [1.10.7] - 2026-05-10\n",
               {session_status(),
                act("the sentinel is set to the pre-release 1.10.9-beta.1",
                    [](Stage& stage) { write_sentinel(stage.home, "1.10.9-beta.1"); }),
                session_status(), session_status({"--block"}), brox({"version-notes", "1.10.7"}),
                brox({"version-notes", "1.10.9-beta.1"})}),
        family("pre_release_installed", "the installed version is a pre-release",
               "# Changelog\n\n## [1.11.0-rc.1] - 2026-05-20\n\n## [1.10.10] - 2026-05-16\n",
               {session_status().with("ZUB_OVERRIDE_PKG_VERSION", "1.11.0-rc.1"),
                stop(S).with("ZUB_OVERRIDE_PKG_VERSION", "1.11.0-rc.1"),
                brox({"version-notes", "1.10.10"}).with("ZUB_OVERRIDE_PKG_VERSION", "1.11.0-rc.1")},
               "1.10.10"),
        family("out_of_order", "releases listed oldest first, one of them twice: each counted once",
               "# Changelog\n\n## [1.10.7] - 2026-05-13\n\n## [1.10.8] - 2026-05-14\n\n"
               "## [1.10.9] - 2026-05-15\n\n## [1.10.9] - 2026-05-15\n\n"
               "## [1.10.10] - 2026-05-16\n"),
        family("byte_order_mark_and_crlf", "a byte-order mark and CRLF line ends",
               "\xEF\xBB\xBF# Changelog\r\n\r\n## [1.10.10] - 2026-05-16\r\n\r\n- A fix.\r\n\r\n"
               "## [1.10.9] - 2026-05-15\r\n\r\n## [1.10.8] - 2026-05-14\r\n\r\n"
               "## [1.10.7] - 2026-05-13\r\n"),
        family(
            "version_words", "headings with Version, Release and Released before the version",
            "# Changelog\n\n## Version 1.10.10 - 2026-05-16\n\n## Release v1.10.9 (2026-05-15)\n\n"
            "## released 1.10.8 on 2026-05-14\n\n# RELEASE 1.10.7 2026-05-13\n"),
        family("several_versions", "headings that name a release of several modules at once",
               "# Changelog\n\n## [1.10.10/0.4.0] 2026-05-16\n\n## [1.10.9/0.3.1] 2026-05-15\n\n"
               "## [1.10.8/0.3.0] 2026-05-14\n\n## [1.10.7/0.2.0] 2026-05-13\n"),
        family("not_headings",
               "what looks like a release heading but is none: in code, in a comment, at level 4, "
               "indented",
               "# Changelog\n\n## [1.10.10] - 2026-05-16\n\n```\n## [1.10.9] - 2026-01-01\n```\n\n"
               "<!--\n## [1.10.9] - 2026-01-02\n-->\n\n#### [1.10.9] - 2026-01-03\n\n"
               "    ## [1.10.9] - 2026-01-04\n\n## [1.10.9] - 2026-05-15\n\n"
               "## [1.10.8] - 2026-05-14\n\n## [1.10.7] - 2026-05-13\n"),
        family("product_name",
               "release headings with the product's name before the version, one in emphasis",
               "# Changelog\n\n## Brox v1.10.10 (2026-05-16)\n\n- A fix.\n\n"
               "## *Brox v1.10.9* (2026-05-15)\n\n- Another.\n\n"
               "## Brox v1.10.8 (2026-05-14)\n\n- A third.\n\n## Brox v1.10.7 (2026-05-13)\n"),
        family("inline_tags",
               "conventional-changelog's patch headings inside an inline <small> tag",
               "# Changelog\n\n## [1.10.10](https://example.invalid/v1.10.10) (2026-05-16)\n\n"
               "- A fix.\n\n## <small>[1.10.9](https://example.invalid/v1.10.9) (2026-05-15)"
               "</small>\n\n- Another.\n\n"
               "## <small>[1.10.8](https://example.invalid/v1.10.8) (2026-05-14)</small>\n\n"
               "- A third.\n\n## [1.10.7](https://example.invalid/v1.10.7) (2026-05-13)\n"),
        family("release_lines", "no headings: one line a release, a version then a date",
               "Changelog\n\nv1.10.10 - May 16, 2026\n- A fix.\n\nv1.10.9 - May 15, 2026\n"
               "- Another.\n\nv1.10.8 - May 14, 2026\n- A third.\n\nv1.10.7 - May 13, 2026\n"
               "- The first.\n"),
        family("not_released_and_date_below",
               "headings marked unreleased, skipped or TBD are no releases; dates on the line "
               "under the heading",
               "# Changelog\n\n## 1.10.11 - TBD\n\n- Planned.\n\n## 1.10.10\n\n_2026-05-16_"
               "\n\n- A fix.\n\n## 1.10.9 (skipped)\n\n## 1.10.9\n\n_2026-05-15_\n\n"
               "- Another.\n\n## 1.10.8 (unreleased)\n\n## 1.10.7\n\n_2026-05-13_\n"),
        family("two_part_and_hotfix",
               "a two-part version at the release level, a four-part hotfix, and several versions "
               "in one heading",
               "# Changelog\n\n## [1.10.10.1] - 2026-05-17\n\n- A hotfix.\n\n"
               "## [1.10.10] - 2026-05-16\n\n- A fix.\n\n## 1.10.8, 1.10.9 - 2026-05-15\n\n"
               "- Two at once.\n\n## 1.10 - 2026-05-01\n\n- The minor.\n",
               {}, "1.10.0"),
    };
}

}  // namespace brox_test
