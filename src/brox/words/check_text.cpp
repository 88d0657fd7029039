/*
 * Words what a changelog check found, as lines of text or as one JSON object. Both renderers walk
 * the releases first and the problems second, in the order the check holds them. They share the
 * helpers for a release's state, a problem's message and what the highlights keep, so a change in
 * one of these shows in both outputs. The text form escapes the whole output as its last step,
 * while the JSON form leaves escaping to the library. Nothing is kept between calls.
 */
#include "brox/words/check_text.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "brox/changelog/release_date.h"
#include "brox/sys/printable.h"
#include "brox/words/changelog_text.h"
#include "brox/words/notes_text.h"
#include "brox/words/problem_text.h"

namespace brox {
namespace {

using json = nlohmann::ordered_json;

// A heading or date from the changelog is quoted up to this many bytes.
constexpr std::size_t kQuotedBytes = 60;

std::string shown(std::string_view changelog) {
    return changelog == "-" ? "standard input" : std::string(changelog);
}

// These words go into the text lines and into the JSON member "state" alike. The return after the
// switch serves a value outside the listed cases, which an enum can hold in C++.
std::string_view state_name(ReleaseState state) {
    switch (state) {
        case ReleaseState::release:
            return "release";
        case ReleaseState::pre_release:
            return "pre-release";
        case ReleaseState::not_released:
            return "not released";
        case ReleaseState::yanked:
            return "yanked";
    }
    return "release";
}

// A kind added to the enum needs a case here and in problem_words; without them it would be
// reported as unread_date with an empty message.
std::string_view kind_name(ChangelogProblem::Kind kind) {
    switch (kind) {
        case ChangelogProblem::Kind::not_a_release:
            return "not_a_release";
        case ChangelogProblem::Kind::unread_date:
            return "unread_date";
        case ChangelogProblem::Kind::listed_twice:
            return "listed_twice";
        case ChangelogProblem::Kind::out_of_order:
            return "out_of_order";
        case ChangelogProblem::Kind::unreleased_below:
            return "unreleased_below";
    }
    return "unread_date";
}

// Whether --highlights keeps the section that starts at `offset` of the body.
bool kept(const NotedRelease& release, const ReleaseSection& section) {
    if (!release.highlights || release.highlights->none) return false;
    for (const KeptPart& part : release.highlights->parts) {
        // Parts and sections are matched by where they start in the body, not by title, so two
        // sections with the same title stay apart. A bullet is passed over even at the same
        // offset, since it stands for one item and not for its section.
        if (!part.bullet && part.span.offset == section.span.offset) return true;
    }
    return false;
}

// Counts the bullets that kept() passes over; between them the two functions cover both sorts of
// part.
std::size_t kept_items(const NotedRelease& release) {
    std::size_t items = 0;
    if (!release.highlights) return 0;
    for (const KeptPart& part : release.highlights->parts) items += part.bullet ? 1 : 0;
    return items;
}

// "2026-07-20 (line 13)": the date and the line it stands on; "no date", or "no date read"
// where a line holds one brox does not read.
std::string date_words(const CheckedRelease& release) {
    const NotedRelease& noted = release.noted;
    // A date line of 0 means no line holds a date. No date but a date line of, say, 13 means that
    // line was found and its date not understood.
    if (!noted.date) return release.date_line == 0 ? "no date" : "no date read";
    return fmt::format("{} (line {})", iso_text(*noted.date), release.date_line);
}

// "sections: Added, Fixed; --highlights keeps Added".
std::string section_words(const NotedRelease& release) {
    std::vector<std::string> titles;
    std::vector<std::string> kept_titles;
    for (const ReleaseSection& section : release.sections) {
        // A preamble is left out of these words, though the JSON form lists it among the sections.
        if (section.kind == SectionKind::preamble) continue;
        titles.push_back(printable(section.title));
        // The title is taken from the list just added to, so both lists show the same escaped
        // text.
        if (kept(release, section)) kept_titles.push_back(titles.back());
    }
    std::string out = titles.empty() ? std::string("no sections")
                                     : fmt::format("sections: {}", fmt::join(titles, ", "));
    const std::size_t items = kept_items(release);
    if (release.highlights && release.highlights->none) {
        out += "; --highlights keeps none of it and counts what it holds";
    } else if (!kept_titles.empty() || items > 0) {
        // With Added kept and one bullet, this ends as "keeps Added and 1 marked item". With no
        // section and two bullets the joined titles are empty, and it ends as "keeps 2 marked
        // items"; " and " is added only when both are there.
        std::string items_words =
            items == 0 ? std::string()
                       : fmt::format("{} marked item{}", items, items == 1 ? "" : "s");
        if (!kept_titles.empty() && items > 0) items_words = " and " + items_words;
        out += fmt::format("; --highlights keeps {}{}", fmt::join(kept_titles, ", "), items_words);
    }
    return out;
}

std::string release_line(const CheckedRelease& release) {
    const NotedRelease& noted = release.noted;
    return fmt::format("  line {}: {}, {}, {}; {}\n", noted.line, fmt::join(noted.versions, ", "),
                       date_words(release), state_name(release.state), section_words(noted));
}

// What the line holds and what to write instead.
std::string problem_words(const ChangelogProblem& problem, bool newest_first) {
    // The advice follows the direction the check found in the file, so a changelog written oldest
    // first is not told to turn itself around.
    const std::string order = newest_first ? "newest first" : "oldest first";
    switch (problem.kind) {
        case ChangelogProblem::Kind::not_a_release:
            return fmt::format(
                "{} is written as the file's releases are, but its version does not fit between "
                "those of the releases around it, so brox takes it for none; list the releases "
                "in version order, {}",
                quoted_start(problem.text, kQuotedBytes), order);
        case ChangelogProblem::Kind::unread_date:
            return fmt::format(
                "the date of {}, {}, is in no form brox reads, so the notice says its date is "
                "unknown; write it as YYYY-MM-DD ({})",
                problem.version, quoted_start(problem.text, kQuotedBytes), date_forms_text());
        case ChangelogProblem::Kind::listed_twice:
            return fmt::format(
                "{} is listed again, first on line {}; the count, the dates and the notes take "
                "the first: keep one release of each version",
                problem.version, problem.other_line);
        case ChangelogProblem::Kind::out_of_order:
            return fmt::format(
                "{} stands below {} (line {}), out of version order; the count takes it all the "
                "same, but list the releases in version order, {}",
                problem.version, problem.other_version, problem.other_line, order);
        case ChangelogProblem::Kind::unreleased_below:
            return fmt::format(
                "{} is marked as not released below the release on line {}; keep what is not "
                "released above the releases, and mark it released, with its date, when it is",
                problem.version, problem.other_line);
    }
    return {};
}

std::string problem_line(std::string_view changelog, const ChangelogProblem& problem,
                         bool newest_first) {
    // The line end is left to render_check_text.
    return fmt::format("{}:{}: {}", shown(changelog), problem.line,
                       problem_words(problem, newest_first));
}

}  // namespace

std::string render_check_text(std::string_view changelog, const ChangelogCheck& check) {
    // With no release the text is this one sentence, and the problems are not listed. The JSON
    // form gives the same sentence as "no_release" and lists the problems as well.
    if (check.releases.empty()) return no_release_for_notes(changelog) + "\n";
    std::string out =
        fmt::format("{} lists {}, {}:\n", shown(changelog), releases(check.releases.size()),
                    check.newest_first ? "newest first" : "oldest first");
    for (const CheckedRelease& release : check.releases) out += release_line(release);
    for (const ChangelogProblem& problem : check.problems) {
        out += problem_line(changelog, problem, check.newest_first) + "\n";
    }
    if (check.problems.empty()) {
        out += fmt::format("{}: every release read\n", shown(changelog));
    } else {
        out += fmt::format("{}: {} line{} brox could not read\n", shown(changelog),
                           check.problems.size(), check.problems.size() == 1 ? "" : "s");
    }
    // Escaping last covers the path, the versions and the quoted text in one pass; line breaks
    // must come through it, since the output is already split into lines here.
    return printable_lines(out);
}

std::string render_check_json(std::string_view changelog, const ChangelogCheck& check) {
    json releases_json = json::array();
    for (const CheckedRelease& release : check.releases) {
        const NotedRelease& noted = release.noted;
        json sections = json::array();
        for (const ReleaseSection& section : noted.sections) {
            sections.push_back(
                {{"title", section.title.empty() ? json(nullptr) : json(section.title)},
                 {"kind", section_kind_name(section.kind)},
                 {"line", noted.body_line + section.span.line - 1},
                 {"highlight", kept(noted, section)}});
        }
        // Null marks a date or date line that is not there. "highlights_none" is false both when
        // something is kept and when the release has no highlights at all, so it alone does not
        // tell the two apart.
        releases_json.push_back(
            {{"line", noted.line},
             {"versions", noted.versions},
             {"heading", noted.heading},
             {"date", noted.date ? json(iso_text(*noted.date)) : json(nullptr)},
             {"date_line", release.date_line == 0 ? json(nullptr) : json(release.date_line)},
             {"state", state_name(release.state)},
             {"sections", std::move(sections)},
             {"highlights_none", noted.highlights && noted.highlights->none},
             {"highlight_items", kept_items(noted)}});
    }
    json problems = json::array();
    for (const ChangelogProblem& problem : check.problems) {
        problems.push_back({{"line", problem.line},
                            {"kind", kind_name(problem.kind)},
                            {"message", problem_words(problem, check.newest_first)}});
    }
    // ordered_json keeps the members in the order written here. In the dump below, -1 puts the
    // object on one line and false leaves non-ASCII characters unescaped; without the replace
    // handler, the library would throw on bad bytes.
    json out = {{"changelog", shown(changelog)},
                {"newest_first", check.newest_first},
                {"releases", std::move(releases_json)},
                {"problems", std::move(problems)},
                {"no_release",
                 check.releases.empty() ? json(no_release_for_notes(changelog)) : json(nullptr)}};
    // The changelog is another project's text: bytes that are no UTF-8 are replaced.
    return out.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string no_plugin_root_for_check() {
    return "ZERIRA_PLUGIN_ROOT is not set, so there is no CHANGELOG.md to check; give the "
           "changelog's path, or - for standard input";
}

// The reason in parentheses comes from the file's read status, so the advice after it is the same
// for an absent file and for one that is too large.
std::string unreadable_changelog_for_check(std::string_view changelog, const FileText& file) {
    return fmt::format(
        "cannot read the changelog {} ({}); give the changelog's path, or - for "
        "standard input",
        shown(changelog), read_status_text(file));
}

}  // namespace brox
