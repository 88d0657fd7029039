#pragma once

// The notes of a transition: the releases the notice counts (one reader, one rule:
// releases_between) and the pre-releases among them that it passes over, each version once,
// each with its section as written, the sections its body is written in and, when asked, its
// highlights. Everything is a view into the text, which the caller keeps.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brox/changelog/release_count.h"
#include "brox/notes/release_highlights.h"
#include "brox/sys/semver.h"

namespace brox {

struct NotedRelease {
    // As semantic versions ("1.2" is "1.2.0"), a hotfix with its fourth number ("2.0.8.1").
    std::vector<std::string> versions;
    std::optional<CalendarDate> date;
    // A date in a form brox does not read, as written, in the heading or on the line under it
    // (unread_date_under); empty when there is none or the date was read.
    std::string_view unread_date;
    bool unread_date_under = false;
    std::string_view heading;  // as written
    std::size_t line = 0;      // of its heading, 1-based
    std::size_t end_line = 0;  // the last line of its section
    // Its section as written, from its heading, without the blank lines, link reference
    // definitions and headings of a higher level that close it; and the body after the heading.
    std::string_view section;
    std::string_view body;
    std::size_t body_line = 0;  // the body's first line, 1-based
    std::vector<ReleaseSection> sections;
    std::optional<ReleaseHighlights> highlights;  // when asked for
    // Whether the notice counts it; a pre-release after a release it does not, but the notes
    // give it, as a part of the upgrade.
    bool counted = true;
};

// A release left out of the notes: it names only versions an earlier release of them names.
struct RepeatedRelease {
    std::vector<std::string> versions;
    std::size_t line = 0;  // of its heading, 1-based
};

// A link reference definition of the file ("[ug]: https://…"), by its label in lower case.
struct LinkDefinition {
    std::string label;
    std::string_view line;  // as written, without its line end
};

// The definitions among `definitions` whose label `printed` uses ("[text][ug]", "[ug][]",
// "[ug]") and which it does not hold itself, in the file's order: what must travel with a
// release's text for its links to resolve.
std::vector<std::string_view> links_used(std::string_view printed,
                                         const std::vector<LinkDefinition>& definitions);

struct ChangelogNotes {
    bool has_releases = false;  // the text lists any release at all
    // The releases of the range, in the file's order, each version once: a release listed again
    // is left out (repeated), as the notice counts its version once.
    std::vector<NotedRelease> releases;
    std::vector<RepeatedRelease> repeated;
    std::uint64_t step_count = 1;
    // Every link reference definition of the file, outside code and comments; where a release
    // is printed, those its text uses follow it.
    std::vector<LinkDefinition> definitions;
    bool from_listed = false;  // the text lists a release of the version the notes start after
    bool to_listed = false;
    // Where none is counted: the versions the text lists nearest below `from` and above `to`.
    std::optional<std::string> nearest_below;
    std::optional<std::string> nearest_above;
};

// One release of `text` as the notes give it: its versions, date, section, sections and, when
// asked, highlights.
NotedRelease note_release(std::string_view text, const Release& release, bool highlights);

ChangelogNotes notes_between(std::string_view text, const Version& from, const Version& to,
                             bool highlights);

}  // namespace brox
