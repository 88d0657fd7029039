// Which changelog headings head a release, and with which versions and date: the heading forms
// and date forms people and changelog tools write, and the lines that look like them but are
// not releases. Each row is a small changelog, mostly of one line, read as a whole file.

#include "brox/changelog/release_title.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brox/changelog/release_list.h"

namespace brox {
namespace {

constexpr const char* kRefused = nullptr;

struct Row {
    const char* text;
    const char* versions;  // "/" between several; kRefused: no release heading
    const char* date = "";
    const char* unread_date = "";  // what the heading holds in place of a date it has not
};

const Row kRows[] = {
    // Keep a Changelog, git-cliff.
    {"## [1.2.0] - 2026-05-17", "1.2.0", "2026-05-17"},
    {"## [1.2.0]", "1.2.0"},
    {"## [0.0.5] - 2026-05-17 [YANKED]", "0.0.5", "2026-05-17"},
    {"## [1.2.0-rc.1+build.5] - 2026-05-17", "1.2.0-rc.1+build.5", "2026-05-17"},
    // conventional-changelog (angular: majors and minors at "#", patches at "##"),
    // standard-version (patches at "###"), release-please.
    {"# [1.2.0](https://github.com/o/r/compare/v1.1.0...v1.2.0) (2026-05-17)", "1.2.0",
     "2026-05-17"},
    {"## [1.1.1](https://github.com/o/r/compare/v1.1.0...v1.1.1) (2026-05-10)", "1.1.1",
     "2026-05-10"},
    {"### [1.1.1](https://github.com/o/r/compare/v1.1.0...v1.1.1) (2026-05-10)", "1.1.1",
     "2026-05-10"},
    {"# 1.0.0 (2026-04-20)", "1.0.0", "2026-04-20"},
    {"## [1.2.0](https://github.com/o/r/compare/my-pkg-v1.1.0...my-pkg-v1.2.0) (2026-05-17)",
     "1.2.0", "2026-05-17"},
    // github-changelog-generator: the "v" inside the brackets.
    {"## [v1.2.0](https://github.com/o/r/tree/v1.2.0) (2026-05-17)", "1.2.0", "2026-05-17"},
    // changesets: no date, and nothing to say about it.
    {"## 1.2.0", "1.2.0"},
    // Hand-written: a "v" before the version, dashes of every width, words after the date.
    {"## v1.2.0", "1.2.0"},
    {"## v1.2.0 - 2026-05-17", "1.2.0", "2026-05-17"},
    {"## 1.2.0 \xE2\x80\x93 2026-05-17", "1.2.0", "2026-05-17"},
    {"## 1.2.0 \xE2\x80\x94 2026-05-17 \xE2\x80\x94 the big one", "1.2.0", "2026-05-17"},
    {"## 1.2.0 (2026-05-17) hotfix", "1.2.0", "2026-05-17"},
    {"## [1.2.0] \"Codename\" - 2026-05-17", "1.2.0", "2026-05-17"},
    {"## [1.2.0] - 2026-05-17 (re-released 2026-05-20)", "1.2.0", "2026-05-17"},
    {"## 1.2.0: the big one \xE2\x80\x93 2026-05-17", "1.2.0", "2026-05-17"},
    {"## 1.2.0(2026-05-17)", "1.2.0", "2026-05-17"},
    {"## [1.2.0]\t-\t2026-05-17", "1.2.0", "2026-05-17"},
    // CommonMark: up to three spaces of indentation, a closing "#" sequence.
    {"   ## [1.2.0] - 2026-05-17", "1.2.0", "2026-05-17"},
    {"## [1.2.0] - 2026-05-17 ##", "1.2.0", "2026-05-17"},
    {"## 1.2.0 #", "1.2.0"},
    {"##   1.2.0   ", "1.2.0"},

    // A date standing as a word of its own: after a blank, a dash of any kind (itself after a
    // blank or a bracket), a slash, a comma, or inside parentheses or brackets.
    {"# 2.38.5 / 2025-04-05", "2.38.5", "2025-04-05"},
    {"### [2.10.2] 2026-07-01", "2.10.2", "2026-07-01"},
    {"## 1.2.0/2026-05-17", "1.2.0", "2026-05-17"},
    {"## 1.2.0, 2026-05-17", "1.2.0", "2026-05-17"},
    {"## 1.2.0 [2026-05-17]", "1.2.0", "2026-05-17"},
    {"## [1.2.0]-2026-05-17", "1.2.0", "2026-05-17"},
    {"## [1.2.0] -2026-05-17", "1.2.0", "2026-05-17"},
    {"## [1.2.0] x- 2026-05-17", "1.2.0", "2026-05-17"},
    {"## [1.2.0] (released 2026-05-17)", "1.2.0", "2026-05-17"},
    {"## [1.2.0] (2026-05-17", "1.2.0", "2026-05-17"},
    {"## 1.2.0\xE2\x80\x94"
     "2026-05-17",
     "1.2.0", "2026-05-17"},
    {"## 1.2.0 \xE2\x88\x92 2026-05-17", "1.2.0", "2026-05-17"},  // a minus sign
    {"## 1.2.0 - released 2026-05-17.", "1.2.0", "2026-05-17"},
    // Month names, in full or of three letters, any letter case, with or without an ordinal
    // suffix and a comma.
    {"# 1.53.1 (July 20th, 2026)", "1.53.1", "2026-07-20"},
    {"## 2.0.0 (6th December, 2024)", "2.0.0", "2024-12-06"},
    {"## 0.27.0 (September 11, 2024)", "0.27.0", "2024-09-11"},
    {"## 1.2.0 - Jan 5, 2026", "1.2.0", "2026-01-05"},
    {"## 1.2.0 - 20 July 2026", "1.2.0", "2026-07-20"},
    {"## 1.2.0 - JULY 1ST 2026", "1.2.0", "2026-07-01"},
    {"## 1.2.0 - sep. 2nd, 2026", "1.2.0", "2026-09-02"},
    {"## 1.2.0 - 3rd may,2026", "1.2.0", "2026-05-03"},
    {"## [1.2.0] - Released on Feb 29, 2024", "1.2.0", "2024-02-29"},
    // Dotted, day first.
    {"## [3.7.9] - 21.11.2025", "3.7.9", "2025-11-21"},
    {"## [3.7.9] (01.02.2026)", "3.7.9", "2026-02-01"},

    // Dates that are not one: of another shape, run into other text, not real days, or
    // inside a link (a link is no date's place). A date that is there but unread is said.
    {"## [1.2.0] - 05/06/2024", "1.2.0", "", "- 05/06/2024"},
    {"## [1.2.0] - 2026-02-30", "1.2.0", "", "- 2026-02-30"},
    {"## [1.2.0] - 2023-02-29", "1.2.0", "", "- 2023-02-29"},
    {"## [1.2.0] - 2026-13-01", "1.2.0", "", "- 2026-13-01"},
    {"## [1.2.0] - 31.04.2026", "1.2.0", "", "- 31.04.2026"},
    {"## [1.2.0] - 1.4.2026", "1.2.0", "", "- 1.4.2026"},
    {"## [1.2.0] - July 2026", "1.2.0", "", "- July 2026"},
    {"## [1.2.0] - Julyy 20, 2026", "1.2.0", "", "- Julyy 20, 2026"},
    {"## [1.2.0] - July 20th 26", "1.2.0"},
    {"## [1.2.0] - July 32, 2026", "1.2.0", "", "- July 32, 2026"},
    {"## [1.2.0] - 2026-05-17x", "1.2.0", "", "- 2026-05-17x"},
    {"## [1.2.0] - 2026-05-17</new_date><x>", "1.2.0", "", "- 2026-05-17</new_date><x>"},
    {"## [1.2.0] x-2026-05-17", "1.2.0", "", "x-2026-05-17"},
    {"## [1.2.0] - 20260517", "1.2.0"},
    {"## [1.2.0] - build 12345", "1.2.0"},
    {"## [1.2.0](https://example.com/2026-05-17) - soon", "1.2.0"},
    {"## [1.2.0](2026-05-17)", "1.2.0"},          // a link to "2026-05-17"
    {"## 1.2.0-2026-05-17", "1.2.0-2026-05-17"},  // a pre-release, and no date

    // A word before the version.
    {"## Version 26.5.1", "26.5.1"},
    {"## Release 1.2.0 - 2026-05-17", "1.2.0", "2026-05-17"},
    {"## RELEASED v1.2.0", "1.2.0"},
    {"## version  [1.2.0] - 2026-05-17", "1.2.0", "2026-05-17"},
    {"## Versions 1.2.0", kRefused},
    {"## Version: 1.2.0", "1.2.0"},
    {"## Version1.2.0", kRefused},
    {"## Version V1.2.0", "1.2.0"},
    {"## Notes on July 2026", kRefused},

    // Several versions in one heading, each a release of its own.
    {"## [1.44.0/0.66.0/0.20.0] 2026-05-27", "1.44.0/0.66.0/0.20.0", "2026-05-27"},
    {"## 1.44.0/v0.66.0 - 2026-05-27", "1.44.0/0.66.0", "2026-05-27"},
    {"## 1.44.0/0.66.0/notes", "1.44.0/0.66.0"},
    {"## [1.44.0/notes] - 2026-05-27", "1.44.0", "2026-05-27"},
    {"## [1.44.0 / 0.66.0] - 2026-05-27", "1.44.0/0.66.0", "2026-05-27"},

    // Setext headings: a paragraph underlined with "=" (level 1) or "-" (level 2).
    {"1.2.0 (2026-05-17)\n==================", "1.2.0", "2026-05-17"},
    {"1.2.0 - 2026-05-17\n------------------\n\n- Fixed.\n", "1.2.0", "2026-05-17"},
    {"v1.2.0\n-", "1.2.0"},
    {"1.2.0\n--", "1.2.0"},
    {"   1.2.0\n   ===   \n", "1.2.0"},
    {"1.2.0\r\n-----\r\n", "1.2.0"},
    {"# Changelog\n1.2.0 / 2026-05-17\n------------------", "1.2.0", "2026-05-17"},
    {"Intro.\n\n1.2.0\n=====", "1.2.0"},
    {"[1.1.0]: https://example.com/v1.1.0\n1.2.0\n---", "1.2.0"},
    {"- An item.\n\n1.2.0\n---", "1.2.0"},
    {"```\nx\n```\n1.2.0\n-----", "1.2.0"},
    {"<!-- a comment -->\n1.2.0\n-----", "1.2.0"},
    // A paragraph of several lines: the title is all of it, and so begins on its first line.
    {"1.2.0\n(2026-05-17)\n------------", "1.2.0", "2026-05-17"},
    {"1.2.0\nJuly 20th,\n2026\n===", "1.2.0", "2026-07-20"},
    {"Released on\n1.2.0\n=====", kRefused},
    {"<a name=\"1.2.0\"></a>\n1.2.0\n=====", kRefused},
    // Underlines of no paragraph: a thematic break, text, an underline after a fence, an HTML
    // comment, a link reference definition, a list item or block quote (lazily continued),
    // indented code or a level of 4 or more.
    {"1.2.0\n\n---", kRefused},
    {"1.2.0\n\n===", kRefused},
    {"---\n1.2.0", kRefused},
    {"1.2.0\n***", kRefused},
    {"1.2.0\n- - -", kRefused},
    {"1.2.0\n= =", kRefused},
    {"1.2.0\n    ---", kRefused},
    {"1.2.0\n\t---", kRefused},
    {"```\n1.2.0\n```\n---", kRefused},
    {"```\n1.2.0\n---\n```", kRefused},
    {"<!--\n1.2.0\n-->\n===", kRefused},
    {"<!-- 1.2.0 -->\n===", kRefused},
    {"[1.2.0]: https://example.com/v1.2.0\n---", kRefused},
    {"- 1.2.0\n---", kRefused},
    {"- An item.\n1.2.0\n-----", kRefused},
    {"> 1.2.0\n===", kRefused},
    {"1. 1.2.0\n---", kRefused},
    {"    1.2.0\n---", kRefused},
    {"1.2.0\n---x", kRefused},

    // What stands around the version: inline HTML, emphasis, an escaped bracket, a release's
    // name inside the link text.
    {"## <small>2.3.1 (2026-04-02)</small>", "2.3.1", "2026-04-02"},
    {"## <small>[2.3.1](https://example.com/compare/v2.3.0...v2.3.1) (2026-04-02)</small>", "2.3.1",
     "2026-04-02"},
    {"## **2.3.1** - 2026-04-02", "2.3.1", "2026-04-02"},
    {"## _v2.3.1_", "2.3.1"},
    {"## \\[2.3.1]", "2.3.1"},
    {"## [ 2.3.1 ]", "2.3.1"},
    {"## [2.3.1", "2.3.1"},
    {"## [2.3.1 - Quiet Harbour](https://example.com/releases/2.3.1) (2026-04-02)", "2.3.1",
     "2026-04-02"},
    // The words before the version: a release word, or words the file's release headings
    // share; a heading's words of its own make it prose.
    {"## Widget 2.3.1 (2026-04-02)\n## Widget 2.3.0 (2026-03-01)\n## Widget 2.2.0\n", "2.3.1",
     "2026-04-02"},
    {"## Widget Suite 2.3.1 ##\n## Widget Suite 2.3.0 ##\n", "2.3.1"},
    {"## 2 April 2026: widget 2.3.1\n## 1 March 2026: widget 2.3.0\n", "2.3.1", "2026-04-02"},
    {"## Upgrading to 2.3.1", kRefused},
    {"## About release 2.3.1", kRefused},
    {"## 2.3.1\n## Upgrading to 3.0\n## Upgrading to 2.0\n## 2.3.0\n", "2.3.1/2.3.0"},
    // A file whose style changed: a heading at the releases' level whose words are a part of
    // theirs, or none, is a release where its version fits between those around it.
    {"# Notes for 2.4.0\n# Notes for release 2.3.1\n# Notes for release 2.3.0\n",
     "2.4.0/2.3.1/2.3.0"},
    {"## Widget 2.4.0\n## 2.3.1\n## Widget 2.3.0\n", "2.4.0/2.3.1/2.3.0"},
    {"## Widget 2.3.0\n## Widget 2.3.1\n## 2.4.0\n", "2.3.0/2.3.1/2.4.0"},
    {"## Widget 2.4.0\n## Upgrading to 2.3.5\n## Widget 2.3.0\n", "2.4.0/2.3.0"},
    {"## Widget 2.4.0\n## 2.5.0\n## Widget 2.3.0\n", "2.4.0/2.3.0"},
    {"## Widget 2.4.0\n### 2.3.1\n## Widget 2.3.0\n", "2.4.0/2.3.0"},
    // Levels: 1 to 3, and a deeper one where the file keeps its releases.
    {"#### 2.3.1 - 2026-04-02", "2.3.1", "2026-04-02"},
    {"#### v2.3.1\n#### v2.3.0\n### v2.0.0\n", "2.3.1/2.3.0/2.0.0"},
    {"## 2.3.1\n#### 2.3.1-beta.1\n## 2.3.0\n", "2.3.1/2.3.0"},

    // Versions as projects number them.
    {"## 2.3", "2.3.0"},
    {"## [2.3] - 2026-04-02", "2.3.0", "2026-04-02"},
    {"## 26.04 (2026-04-02)", "26.4.0", "2026-04-02"},
    {"## 01.2.0", "1.2.0"},
    {"## V1.2.0", "1.2.0"},
    {"## [2.3.1.2] - 2026-04-02", "2.3.1.2", "2026-04-02"},
    {"## [2.3.1.0] - 2026-04-02", "2.3.1", "2026-04-02"},
    {"## 2.3.1b (2026-04-02)", "2.3.1.2", "2026-04-02"},  // the letter b orders as a .2
    {"## 2.3.1, 2.3.2 (2026-04-02)", "2.3.1/2.3.2", "2026-04-02"},
    {"## 2.3.1,2.3.2", "2.3.1/2.3.2"},
    {"## 2.3.{4,5,6} - 2026-04-02", "2.3.4/2.3.5/2.3.6", "2026-04-02"},
    {"## 6.5.{11, 12}", "6.5.11/6.5.12"},
    {"## 2.3.1 and 2.3.2", "2.3.1/2.3.2"},
    {"## 2.4.0.rc2", "2.4.0-rc2"},
    {"## v2.4.0b1", "2.4.0-b1"},
    {"## 2.19.0a1", "2.19.0-a1"},
    {"## Version 3.0 Beta 2 (2026-04-02)", "3.0.0-beta.2", "2026-04-02"},
    {"## 3.0-RC1", "3.0.0-RC1"},
    {"## 3.0-Preview 2", "3.0.0-Preview.2"},
    // A group heading "X.Y" over its patch releases is none itself.
    {"#### 2.3\n- **.1**: A fix.\n    - Details.\n- **.0**: First.\n#### 2.2\n- **.4**: More.\n",
     "2.3.1/2.3.0/2.2.4"},
    {"## 2.3\n### 2.3.1 - 2026-04-02\n### 2.3.0\n## 2.2\n", "2.3.1/2.3.0/2.2.0", "2026-04-02"},
    {"## 2.3\n### 3.1\n- **.2**: A fix of 3.1.\n", "2.3.0/3.1.2"},

    // Dates as people write them.
    {"## 2.3.1 (2026-4-2)", "2.3.1", "2026-04-02"},
    {"## 2.3.1 (2026/04/02)", "2.3.1", "2026-04-02"},
    {"## 2.3.1 - 2026.04.02", "2.3.1", "2026-04-02"},
    {"## 2.3.1 (April, 2, 2026)", "2.3.1", "2026-04-02"},
    {"## 2.3.1 (2 April 2026): the spring one", "2.3.1", "2026-04-02"},
    {"## 2.3.1 `2 Apr 2026`", "2.3.1", "2026-04-02"},
    {"## 2.3.1 (Sept 2, 2026)", "2.3.1", "2026-09-02"},
    {"## 2.3.1 [Notes](https://example.com/g/5e2024aa)", "2.3.1"},  // a hash, no year
    {"## 2.3.1 - _2026-04-02_", "2.3.1", "2026-04-02"},
    {"## [2.3.1] - [2026-04-02](https://example.com/tag)", "2.3.1", "2026-04-02"},
    {"## `2 Apr 2026` widget 2.3.1\n## `1 Mar 2026` widget 2.3.0\n", "2.3.1", "2026-04-02"},
    // A time and a zone between a date and the version after it.
    {"## 2026-04-02 21:05:09 +0100 Release [v2.3.1](https://example.com/v2.3.1)", "2.3.1",
     "2026-04-02"},
    {"## 2026-04-02 21:05 UTC - 2.3.1", "2.3.1", "2026-04-02"},
    {"## 2026-04-02 09:30:00Z 2.3.1", "2.3.1", "2026-04-02"},
    {"## [2.3.1] - 04/02/2026", "2.3.1", "", "- 04/02/2026"},
    {"## [2.3.1] - 2026/13/02", "2.3.1", "", "- 2026/13/02"},
    // On the first non-blank line under a heading that has none.
    {"## 2.3.1\n\n_2026-04-02_\n\n- Fixed.", "2.3.1", "2026-04-02"},
    {"## 2.3.1\n> 2 April 2026", "2.3.1", "2026-04-02"},
    {"### v2.3.1\n#### Thursday, April 02, 2026", "2.3.1", "2026-04-02"},
    {"## 2.3.1\nReleased: 2026-04-02", "2.3.1", "2026-04-02"},
    {"## 2.3.1\n* Release Apr 2, 2026", "2.3.1", "2026-04-02"},
    {"## 2.3.1\n\nReleased on 2026-04-02. See the milestone.", "2.3.1", "2026-04-02"},
    {"## 2.3.1\nReleased 2 April 2026 for the new engine.", "2.3.1", "2026-04-02"},
    {"Version: 2.3.1\nDate: 2026-04-02\n  Fixes:\n    - A crash.\n-----", "2.3.1", "2026-04-02"},
    // A label before the date, in any case, bold or not, the colon inside the bold or after it.
    {"## 2.3.1\nRelease date: 2026-04-02", "2.3.1", "2026-04-02"},
    {"## 2.3.1\n**Released:** 2026-04-02", "2.3.1", "2026-04-02"},
    {"## 2.3.1\n**Date**: 2 April 2026", "2.3.1", "2026-04-02"},
    {"## 2.3.1\n_RELEASE DATE_ - Apr 2, 2026", "2.3.1", "2026-04-02"},
    // The date as the line's first words, whatever follows it.
    {"## 2.3.1\n\n_2026-04-02_  [Compare](https://example.com/compare)", "2.3.1", "2026-04-02"},
    {"## 2.3.1\n[2026-04-02](https://example.com/tag) by the team", "2.3.1", "2026-04-02"},
    {"#### 2.3.1\n - 2026-04-02 - [3 commits](https://example.com/compare)", "2.3.1", "2026-04-02"},
    {"## 2.3.1\n`2 Apr 2026` tagged", "2.3.1", "2026-04-02"},
    {"## 2.3.1\nPublished to the registry on 2026-04-02", "2.3.1", "",
     "Published to the registry on 2026-04-02"},
    {"## 2.3.1\n- Fixed a crash seen since 2026-03-01.", "2.3.1"},
    {"## 2.3.1\n\n_2026/13/02_", "2.3.1", "", "_2026/13/02_"},
    {"## 2.3.1\n\n02/04/2026", "2.3.1", "", "02/04/2026"},
    {"## 2.3.1\nReleased: April 2026", "2.3.1", "", "Released: April 2026"},
    {"## 2.3.1\n## 2.3.0 - 2026-03-01", "2.3.1/2.3.0"},

    // No release heading: releases on lines of their own, of one shape.
    {"2.3.1 (2026-04-02)\n\n- Fixed.\n\n2.3.0 (2026-03-01)\n\n- Added.\n", "2.3.1/2.3.0",
     "2026-04-02"},
    {"# Changes\n\n* 2.3.1 - Fixes\n* 2.3.0 - Features\n\n## About release 2.0.0\n", "2.3.1/2.3.0"},
    {"v2.3.1\nfix: a crash\n\nv2.3.0 (Mar 1, 2026)\nfeat: more\n", "2.3.1/2.3.0"},
    {"2026.04.02, Version 2.3.1 (Stable)\n\nChanges since version 2.3.0:\n\n"
     "2026.03.01, Version 2.3.0 (Stable)\n\nChanges since version 2.2.0:\n",
     "2.3.1/2.3.0", "2026-04-02"},
    {"CHANGELOG for 2.3.x\n===\n\n* 2.3.1 (2026-04-02)\n\n * fixed a crash\n\n"
     "* 2.3.0 (2026-03-01)\n",
     "2.3.1/2.3.0", "2026-04-02"},
    {"[2.3.1]: https://example.com/v2.3.1\n[2.3.0]: https://example.com/v2.3.0\n", kRefused},

    // Not releases.
    {"## [Unreleased]", kRefused},
    {"## [Unreleased](https://github.com/o/r/compare/v1.2.0...HEAD)", kRefused},
    {"### Added", kRefused},
    {"### Bug Fixes", kRefused},
    {"## Notes on 1.1.8", kRefused},
    {"## vv1.2.0", kRefused},
    {"## 1.2.0_beta", kRefused},
    {"##[1.2.0] - 2026-05-17", kRefused},       // no blank after the "#"s: a paragraph
    {"    ## [1.2.0] - 2026-05-17", kRefused},  // indented code
    {"\t## [1.2.0] - 2026-05-17", kRefused},
    {"  \t1.2.0 - 2026-05-17", kRefused},
    {"- ## [1.2.0] - 2026-05-17", kRefused},
    {"- 1.2.0 - 2026-05-17", kRefused},
    {"Released 1.2.0 - 2026-05-17", kRefused},
    {"[1.2.0]: https://github.com/o/r/compare/v1.1.0...v1.2.0", kRefused},
    {"> ## [1.2.0] - 2026-05-17", kRefused},
    {"1.2.0", kRefused},
    {"##", kRefused},
    {"## ##", kRefused},
    {"", kRefused},

    // Line ends and the byte-order mark.
    {"\xEF\xBB\xBF## [1.2.0] - 2026-05-17\n", "1.2.0", "2026-05-17"},
    {"\xEF\xBB\xBF"
     "1.2.0\n=====",
     "1.2.0"},
    {"\xEF\xBB\xBF"
     "1.2.0 (2026-05-17)\n- Dark mode.\n\n1.1.0\n- Faster start.\n",
     "1.2.0/1.1.0", "2026-05-17"},
    {"## 1.2.0\r## 1.1.0 - 2026-05-10\r", "1.2.0"},
    {"## 1.2.0\r\n## 1.1.0 - 2026-05-10\r\n", "1.2.0"},
    {"Intro\r1.2.0\r---\r", kRefused},
    {"\r1.2.0\r---\r", "1.2.0"},
};

// Every version of the file's releases, "/" between them.
std::string versions_of(const std::vector<Release>& releases) {
    std::string versions;
    for (const Release& release : releases) {
        for (const ReleaseVersion& v : release.versions) {
            versions += (versions.empty() ? "" : "/") + version_text(v);
        }
    }
    return versions;
}

TEST(release_title, headings_and_what_they_head) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.text);
        const std::vector<Release> releases = read_releases(row.text);
        if (row.versions == kRefused) {
            EXPECT_TRUE(releases.empty()) << "taken for " << versions_of(releases);
            continue;
        }
        ASSERT_FALSE(releases.empty());
        // A row of one release names its versions; a row of several, those of all of them.
        const std::string versions =
            releases.size() == 1 ||
                    std::string_view(row.versions).find('/') == std::string_view::npos
                ? versions_of({releases.front()})
                : versions_of(releases);
        EXPECT_EQ(versions, row.versions);
        const Release& release = releases.front();
        const ReleaseDate date = release_date(row.text, release);
        EXPECT_EQ(date.date ? iso_text(*date.date) : "", row.date);
        EXPECT_EQ(date.unread, row.unread_date);
    }
}

}  // namespace
}  // namespace brox
