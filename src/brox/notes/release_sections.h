#pragma once

// One release's body taken apart: the sections it is written in ("### Added",
// "**Breaking changes**", "Fixes:" over a list) and the kind each section's title names. The
// body is the text after the release's heading up to the next release heading. Everything
// returned is a view into it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brox {

// In order of importance. The highlights keep the kinds from `breaking` to `added`, in this
// order; a title that names two kinds ("Features and bug fixes") is of the more important one.
// What a user must act on comes first: a break, a vulnerability, something gone or going away.
// A "Highlights" section is the author's own choice of what is new, so it leads the additions,
// but it stays after the breaks: a showcase of features must not push a breaking change down.
enum class SectionKind : std::uint8_t {
    breaking,
    security,
    removed,
    deprecated,
    highlights,
    added,
    changed,
    fixed,
    performance,
    documentation,
    other,
    unknown,   // a title no row of kTitleWords names
    preamble,  // the text before the first title, which has none
};

// "breaking", "security", ..., "unknown", "preamble": the enumerator's name.
std::string_view section_kind_name(SectionKind kind);

// The kinds the highlights keep.
constexpr bool is_highlight_kind(SectionKind kind) {
    return kind <= SectionKind::added;
}

struct TitleWords {
    std::string_view words;  // lower case, one space between words
    SectionKind kind;
};

// The titles that name a kind. A title is compared as its words: ASCII letters and digits, in
// lower case, an apostrophe dropped ("What's new" is "whats new"). Everything else between
// them is ignored: emoji, punctuation, Markdown marks, a ":shortcode:", a word of digits alone
// ("Fixed (3)"), and whatever stands in parentheses (a note, a link's target). "and", "&",
// "/", ",", ";" and "+" split a title into parts; each part is looked up whole, and the title
// is of the most important kind a part names, or unknown if none does.
inline constexpr auto kTitleWords = std::to_array<TitleWords>({
    // Keep a Changelog's six types come first in each group.
    {"breaking", SectionKind::breaking},
    {"breaking change", SectionKind::breaking},   // lerna-changelog: ":boom: Breaking Change"
    {"breaking changes", SectionKind::breaking},  // conventional-changelog: "⚠ BREAKING CHANGES"
    {"backwards incompatible changes", SectionKind::breaking},
    {"backward incompatible changes", SectionKind::breaking},
    {"incompatible changes", SectionKind::breaking},
    {"major changes", SectionKind::breaking},  // changesets
    {"migration", SectionKind::breaking},
    {"migration guide", SectionKind::breaking},
    {"migration notes", SectionKind::breaking},
    {"migrating", SectionKind::breaking},
    {"upgrading", SectionKind::breaking},
    {"upgrade notes", SectionKind::breaking},
    {"upgrade guide", SectionKind::breaking},
    {"upgrading notes", SectionKind::breaking},
    {"notes for upgrading", SectionKind::breaking},
    {"security", SectionKind::security},
    {"security fix", SectionKind::security},
    {"security fixes", SectionKind::security},
    {"security updates", SectionKind::security},
    {"security advisories", SectionKind::security},
    {"vulnerabilities", SectionKind::security},
    {"removed", SectionKind::removed},
    {"removal", SectionKind::removed},
    {"removals", SectionKind::removed},
    {"remove", SectionKind::removed},
    {"removes", SectionKind::removed},
    {"deleted", SectionKind::removed},
    {"delete", SectionKind::removed},
    {"removed features", SectionKind::removed},
    {"deprecated", SectionKind::deprecated},
    {"deprecation", SectionKind::deprecated},
    {"deprecations", SectionKind::deprecated},
    {"deprecate", SectionKind::deprecated},
    {"deprecated features", SectionKind::deprecated},
    {"highlights", SectionKind::highlights},
    {"release highlights", SectionKind::highlights},
    {"notable changes", SectionKind::highlights},
    {"important changes", SectionKind::highlights},
    {"important", SectionKind::highlights},
    {"important notes", SectionKind::highlights},
    {"headline changes", SectionKind::highlights},
    {"notable", SectionKind::highlights},
    {"major features", SectionKind::highlights},
    {"added", SectionKind::added},
    {"additions", SectionKind::added},
    {"new", SectionKind::added},
    {"new features", SectionKind::added},
    {"features", SectionKind::added},  // conventional-changelog, release-please
    {"feature", SectionKind::added},
    {"new feature", SectionKind::added},  // lerna-changelog: ":rocket: New Feature"
    {"whats new", SectionKind::added},
    {"enhancement", SectionKind::added},  // lerna-changelog: ":rocket: Enhancement"
    {"enhancements", SectionKind::added},
    {"improvements", SectionKind::added},
    {"minor changes", SectionKind::added},  // changesets
    {"add", SectionKind::added},
    {"adds", SectionKind::added},
    {"implemented enhancements", SectionKind::added},
    {"feature additions", SectionKind::added},
    {"changed", SectionKind::changed},
    {"changes", SectionKind::changed},
    {"whats changed", SectionKind::changed},
    {"updated", SectionKind::changed},
    {"polish", SectionKind::changed},  // lerna-changelog: ":nail_care: Polish"
    {"reverts", SectionKind::changed},
    {"fixed", SectionKind::fixed},
    {"fixes", SectionKind::fixed},
    {"fix", SectionKind::fixed},
    {"bug fix", SectionKind::fixed},
    {"bug fixes", SectionKind::fixed},
    {"bugfix", SectionKind::fixed},
    {"bugfixes", SectionKind::fixed},
    {"patch changes", SectionKind::fixed},  // changesets
    {"performance", SectionKind::performance},
    {"performance improvements", SectionKind::performance},
    {"perf", SectionKind::performance},
    {"documentation", SectionKind::documentation},
    {"documentation changes", SectionKind::documentation},
    {"docs", SectionKind::documentation},
    {"other", SectionKind::other},
    {"other changes", SectionKind::other},
    {"misc", SectionKind::other},
    {"miscellaneous", SectionKind::other},
    {"miscellany", SectionKind::other},
    {"miscellaneous chores", SectionKind::other},
    {"chore", SectionKind::other},  // changelogen: "🏡 Chore"
    {"chores", SectionKind::other},
    {"internal", SectionKind::other},
    {"code refactoring", SectionKind::other},
    {"refactoring", SectionKind::other},
    {"refactors", SectionKind::other},
    {"build", SectionKind::other},
    {"build system", SectionKind::other},
    {"ci", SectionKind::other},
    {"continuous integration", SectionKind::other},
    {"tests", SectionKind::other},
    {"styles", SectionKind::other},
    {"dependencies", SectionKind::other},
    {"dependency updates", SectionKind::other},
    {"contributors", SectionKind::other},
    {"new contributors", SectionKind::other},
    {"committers", SectionKind::other},
});

// The kind a section's title names, by kTitleWords.
SectionKind classify_title(std::string_view title);

// A piece of a release's body, from the start of a line.
struct BodySpan {
    std::size_t offset = 0;  // from the start of the body, in bytes
    std::string_view text;   // a view into the body; its line ends included
    // The number of its first line, the body's first line being 1: in the changelog, the line
    // of the release heading's last line plus this.
    std::size_t line = 1;
};

struct ReleaseSection {
    // As written, without what makes it a title: the heading's "#"s, the emphasis marks and a
    // colon after the words. Empty for the preamble. A setext title may span several lines.
    std::string_view title;
    SectionKind kind = SectionKind::preamble;
    BodySpan span;  // from its title's first line up to the next section's title
};

// The sections of a release's body, in order; together they are the whole body. A section
// starts at a title:
//   - a heading, ATX ("### Added") or setext (a paragraph underlined with "---" or "===");
//   - a line of one emphasis and nothing else ("**Breaking changes**", "*Fixes:*", "__New__"),
//     unless it ends with a full stop, which makes it a sentence;
//   - a line "Title:" whose title names a kind in kTitleWords and which a list item follows,
//     blank lines between allowed ("Fixes:" and then "- ...").
//   - a bullet at the margin whose whole text names a kind in kTitleWords, in emphasis or
//     with a colon or neither, under which a nested list follows ("- New features" over
//     "  - ...").
// None of them is indented (a heading up to three spaces, as Markdown allows), and none is
// in a fenced code block or an HTML comment. The text before the first title is the preamble.
// A title of no known kind deeper than the section it stands in starts no section of its
// own: "#### CLI" under "### Added", or "**Note**" under a heading, is a part of that
// section. Emphasis lines count as deeper than any heading, "Title:" lines as deeper still,
// and bullets deepest.
std::vector<ReleaseSection> split_release_body(std::string_view body);

// The part of `body` from `begin` to `end`, whose first line is `line`.
BodySpan body_span(std::string_view body, std::size_t begin, std::size_t end, std::size_t line);

}  // namespace brox
