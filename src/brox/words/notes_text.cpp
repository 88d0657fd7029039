/*
 * Renders the releases between two versions as Markdown or as JSON, and words the reasons for
 * having nothing to print. For Markdown, a release is cut to what was asked for, given the link
 * definitions it uses, escaped, and then perhaps followed by a line of brox's own; that order
 * keeps the changelog's lines and brox's lines apart. The JSON form builds on the same highlights
 * and the same list of unread things. The request holds what was asked and the notes what was
 * found, and neither is changed.
 */
#include "brox/words/notes_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "brox/changelog/release_date.h"
#include "brox/sys/ascii.h"
#include "brox/sys/printable.h"
#include "brox/words/problem_text.h"
#include "brox/words/shell_word.h"

namespace brox {
namespace {

using json = nlohmann::ordered_json;

// The body's own line end, for the ones the joined text adds.
std::string_view line_end_of(std::string_view body) {
    // The first line end decides for the whole body: "a\r\nb" gives CRLF and "a\rb" a lone CR. A
    // body without one gets a line feed. The bounds test covers a CR that is the last byte.
    const std::size_t end = body.find_first_of("\r\n");
    if (end == std::string_view::npos || body[end] == '\n') return "\n";
    return end + 1 < body.size() && body[end + 1] == '\n' ? "\r\n" : "\r";
}

// Looking at the last byte is enough for LF, CRLF and a lone CR. Empty text ends no line.
bool ends_line(std::string_view text) {
    return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

// Whether `text`, which ends with a line end, ends with a blank line.
bool ends_with_blank_line(std::string_view text) {
    // A CRLF comes off as a pair; taking its line feed alone would leave a CR that looks like the
    // end of an earlier line. The text must not be empty, because remove_suffix needs a character
    // to remove.
    if (text.ends_with("\r\n")) {
        text.remove_suffix(2);
    } else {
        text.remove_suffix(1);
    }
    // "- a\n  \n" is now "- a\n  " and trims to "- a\n", which still ends a line, so its last line
    // was blank. "- a\n" is now "- a", so its last line was not.
    text = trim_trailing_blanks(text);
    return text.empty() || ends_line(text);
}

std::string shown_changelog(std::string_view changelog) {
    return changelog == "-" ? "standard input" : std::string(changelog);
}

// A date brox does not read is quoted up to this many bytes.
constexpr std::size_t kQuotedDateBytes = 60;

// The heading's lines, a line end after them.
std::string heading_lines(const NotedRelease& release) {
    // This ends the heading's last line; release_text adds a second line feed when highlights
    // follow, which makes the blank line between them.
    std::string out(release.heading);
    out += '\n';
    return out;
}

// A CRLF or a lone CR as a line feed, as the text output has them.
std::string with_line_feeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR before a line feed is dropped and the line feed is copied on the next turn; another
        // CR becomes a line feed itself. So "a\r\nb\rc" gives "a\nb\nc".
        if (text[i] != '\r') {
            out += text[i];
        } else if (i + 1 == text.size() || text[i + 1] != '\n') {
            out += '\n';
        }
    }
    return out;
}

bool is_blank_text(std::string_view text) {
    // Empty text counts as blank, since all_of holds for an empty range.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return is_blank(c) || c == '\n' || c == '\r'; });
}

// Lines of the changelog that begin as brox's own lines do, a backslash put before them.
std::string without_brox_line_prefix(const std::string& text) {
    // The mark is the prefix without its closing space, "[brox]", so a changelog line with a tab
    // or nothing after the bracket gets the backslash too.
    const std::string_view mark = kBroxLinePrefix.substr(0, kBroxLinePrefix.size() - 1);
    std::string out;
    out.reserve(text.size());
    // The start of the text counts as a line start; after that only a line feed makes one. Text
    // with other line ends must be converted before it comes here.
    bool line_start = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (line_start && std::string_view(text).substr(i).starts_with(mark)) out += '\\';
        out += text[i];
        line_start = text[i] == '\n';
    }
    return out;
}

// The release as printed: its section, or its heading and its highlights; or, where the
// highlights keep nothing, its heading and a line of brox that counts what it holds.
std::string release_text(const NotesRequest& request, const NotedRelease& release) {
    // Without --highlights the section goes out as written. With it, the release must carry
    // highlights, because they are dereferenced below without a test.
    if (!request.highlights) return std::string(release.section);
    std::string out = heading_lines(release);
    // The heading is returned alone because this text is still to be escaped. render_notes_text
    // adds brox's counting line after that step; put in here, it would get the backslash meant for
    // the changelog's lines.
    if (release.highlights->none) return out;
    out += '\n';
    out += highlights_text(release.body, *release.highlights);
    return out;
}

// brox's line under a release that the highlights keep nothing of.
std::string nothing_kept_line(const NotesRequest& request, const NotedRelease& release) {
    const std::string held = left_out_text(release.highlights->left_out);
    // An empty count means the release holds no fixes, changes or lines of text, so there is
    // nothing to point the reader to and no command is named.
    if (held.empty()) return fmt::format("{}nothing is written under its heading", kBroxLinePrefix);
    // The command covers the whole requested range, not this release alone, and leaves out
    // --highlights. Standard input has no path to name, so "-" becomes an empty string, for which
    // notes_command_line writes no --changelog.
    return fmt::format(
        "{}nothing here is marked to read first: {}; all of the notes: {}", kBroxLinePrefix, held,
        notes_command_line(
            {request.program, request.changelog == "-" ? std::string() : request.changelog},
            request.from, request.to, false));
}

}  // namespace

std::string highlights_text(std::string_view body, const ReleaseHighlights& highlights) {
    if (highlights.none) return {};
    const std::string_view line_end = line_end_of(body);
    std::string text;
    bool after_section = false;
    // Two bullets, a section and a bullet come out as "- a\n- b\n\n### X\n- c\n\n- d\n": no gap
    // between the first two, one before the section and one after it.
    for (const KeptPart& part : highlights.parts) {
        // Bullets follow each other as one list; a section, or a bullet after one, is set apart.
        if (!text.empty() && (!part.bullet || after_section) && !ends_with_blank_line(text)) {
            text += line_end;
        }
        text += part.span.text;
        // The next turn relies on this: ends_with_blank_line expects text that is not empty and
        // that ends a line.
        if (!ends_line(part.span.text)) text += line_end;
        after_section = !part.bullet;
    }
    return text;
}

std::vector<UnreadNote> unread_notes(const NotesRequest& request, const ChangelogNotes& notes) {
    std::vector<UnreadNote> out;
    const std::string file = shown_changelog(request.changelog);
    // The notes come in a fixed order: the two ends of the range, then unread dates, then repeated
    // releases. An end that is not listed has no line or text to point to, hence the 0 and the
    // empty string.
    if (!notes.from_listed) {
        out.push_back({"unlisted_from",
                       request.from.text(),
                       0,
                       {},
                       fmt::format("{} lists no release of {}, the version the notes start after",
                                   file, request.from.text())});
    }
    if (!notes.to_listed) {
        out.push_back({"unlisted_to",
                       request.to.text(),
                       0,
                       {},
                       fmt::format("{} lists no release of {}, the version the notes end with",
                                   file, request.to.text())});
    }
    for (const NotedRelease& release : notes.releases) {
        if (release.unread_date.empty()) continue;
        const std::string versions = fmt::format("{}", fmt::join(release.versions, ", "));
        out.push_back(
            {"unread_date", versions, release.line + (release.unread_date_under ? 1 : 0),
             std::string(release.unread_date),
             fmt::format(
                 "the {}heading of {} on line {} of {} has a date in no form brox reads, {}",
                 release.unread_date_under ? "line under the " : "", versions, release.line, file,
                 quoted_start(release.unread_date, kQuotedDateBytes))});
    }
    for (const RepeatedRelease& release : notes.repeated) {
        const std::string versions = fmt::format("{}", fmt::join(release.versions, ", "));
        out.push_back({"repeated",
                       versions,
                       release.line,
                       {},
                       fmt::format("{} lists {} again on line {}; the notes give its first release",
                                   file, versions, release.line)});
    }
    return out;
}

std::vector<std::string> notes_unread(const NotesRequest& request, const ChangelogNotes& notes) {
    std::vector<std::string> out;
    // The list is a temporary that lives until the loop ends, so its sentences can be moved out of
    // it instead of copied.
    for (UnreadNote& note : unread_notes(request, notes)) {
        out.push_back(std::move(note.sentence));
    }
    return out;
}

std::string render_notes_text(const NotesRequest& request, const ChangelogNotes& notes) {
    std::string out;
    for (const NotedRelease& release : notes.releases) {
        // The blank line goes before a release and not after it, so the output does not end with
        // one.
        if (!out.empty()) out += '\n';
        std::string text = release_text(request, release);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        // The link reference definitions its text uses travel with it.
        const std::vector<std::string_view> links = links_used(text, notes.definitions);
        // The section's trailing line ends are gone, so the spacing is set here: text "t" with
        // links a and b becomes "t\n\na\nb". The links are looked up in the text as printed, so
        // highlights bring along just the definitions they use.
        if (!links.empty()) {
            text += "\n";
            for (const std::string_view link : links) {
                text += '\n';
                text += link;
            }
        }
        // Controls are escaped first and the backslashes added second, so the search for the mark
        // runs on the lines as they will be printed.
        out += without_brox_line_prefix(printable_lines(text));
        out += '\n';
        // brox's own line is escaped for controls, as it can hold a path, but skips the backslash
        // step so that it keeps its prefix.
        if (request.highlights && release.highlights->none) {
            out += '\n';
            out += printable_lines(nothing_kept_line(request, release));
            out += '\n';
        }
    }
    return out;
}

std::string notes_command_line(const NotesCommand& command, const Version& from, const Version& to,
                               bool highlights) {
    // The words are put together unquoted and quoted in one go by shell_command, so a path with a
    // space in it stays one argument. An empty program name falls back to "brox".
    std::vector<std::string> words{command.program.empty() ? "brox" : command.program,
                                   "version-notes", from.text(), to.text()};
    if (!command.changelog.empty()) words.insert(words.end(), {"--changelog", command.changelog});
    if (highlights) words.emplace_back("--highlights");
    return shell_command(words);
}

std::string left_out_text(const LeftOut& left_out) {
    std::vector<std::string> parts;
    // A count of zero adds no part, and a count of one takes the singular.
    auto counted = [&](std::size_t n, std::string_view one, std::string_view many) {
        if (n > 0) parts.push_back(fmt::format("{} {}", n, n == 1 ? one : many));
    };
    counted(left_out.fixes, "fix", "fixes");
    // Changes are "other" only beside fixes: 4 and 2 give "4 fixes, 2 other changes", while 0 and
    // 2 give "2 changes".
    if (left_out.fixes > 0) {
        counted(left_out.other_changes, "other change", "other changes");
    } else {
        counted(left_out.other_changes, "change", "changes");
    }
    // Lines of text are counted only where there are neither fixes nor changes. With all three at
    // zero the result is empty, which nothing_kept_line tests for.
    if (parts.empty()) counted(left_out.text_lines, "line of text", "lines of text");
    return fmt::format("{}", fmt::join(parts, ", "));
}

std::string render_notes_json(const NotesRequest& request, const ChangelogNotes& notes) {
    json releases = json::array();
    for (const NotedRelease& release : notes.releases) {
        json sections = json::array();
        for (const ReleaseSection& section : release.sections) {
            // Blank lines under the heading are no section.
            if (section.kind == SectionKind::preamble && is_blank_text(section.span.text)) continue;
            sections.push_back(
                {{"title", section.title.empty() ? json(nullptr) : json(section.title)},
                 {"kind", section_kind_name(section.kind)},
                 {"line", release.body_line + section.span.line - 1}});
        }
        // The links are looked up in the whole section here, even when highlights were asked for,
        // because the body is given in full as well. Heading and body get plain line feeds
        // whatever line ends the changelog has.
        json item = {{"versions", release.versions},
                     {"counted", release.counted},
                     {"date", release.date ? json(iso_text(*release.date)) : json(nullptr)},
                     {"heading", with_line_feeds(release.heading)},
                     {"line", release.line},
                     {"end_line", release.end_line},
                     {"body", with_line_feeds(release.body)},
                     {"sections", std::move(sections)},
                     {"links", links_used(release.section, notes.definitions)}};
        // The member has three states: absent when the release carries no highlights, null when
        // they keep nothing, and otherwise the text.
        if (release.highlights) {
            item["highlights"] =
                release.highlights->none
                    ? json(nullptr)
                    : json(with_line_feeds(highlights_text(release.body, *release.highlights)));
        }
        releases.push_back(std::move(item));
    }
    json unread = json::array();
    for (const UnreadNote& note : unread_notes(request, notes)) {
        unread.push_back({{"kind", note.kind},
                          {"version", note.version},
                          {"line", note.line == 0 ? json(nullptr) : json(note.line)},
                          {"text", note.text.empty() ? json(nullptr) : json(note.text)},
                          {"sentence", note.sentence}});
    }
    json out = {{"from", request.from.text()},
                {"to", request.to.text()},
                {"changelog", shown_changelog(request.changelog)},
                {"step_count", notes.step_count},
                {"releases", std::move(releases)},
                {"unread", std::move(unread)}};
    // The changelog is another project's text: bytes that are no UTF-8 are replaced.
    return out.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string no_plugin_root_for_notes() {
    return "ZERIRA_PLUGIN_ROOT is not set, so there is no CHANGELOG.md to read; give the "
           "changelog with --changelog PATH, or - for standard input";
}

std::string notes_without_installed_version(const OverrideMistake& mistake) {
    // The {:?} format quotes and escapes the value, so stray blanks in it can be seen. The advice
    // ends with the same fix that override_mistake_text gives.
    return fmt::format(
        "no TO given, and the installed version it would be is unknown: "
        "ZUB_OVERRIDE_PKG_VERSION={:?} is not a semantic version; give TO, or {}",
        mistake.value, override_mistake_fix(mistake));
}

std::string unreadable_changelog_for_notes(const NotesRequest& request, ReadStatus status,
                                           int error, std::size_t limit) {
    // For a file over the limit, naming its path again would not help, so the advice is to shorten
    // the input. FROM is named because the releases after it are the ones the notes need.
    if (status == ReadStatus::too_large) {
        return fmt::format(
            "cannot read the changelog {} ({}); cut it, or give only the part that matters (the "
            "releases after {}) on standard input with --changelog -",
            shown_changelog(request.changelog), read_status_text(status, error, limit),
            request.from.text());
    }
    return fmt::format(
        "cannot read the changelog {} ({}); give the changelog with --changelog PATH, or - for "
        "standard input",
        shown_changelog(request.changelog), read_status_text(status, error, limit));
}

// The changelog check uses this sentence too, in its text and in its JSON, so it names neither a
// version range nor an option.
std::string no_release_for_notes(std::string_view changelog) {
    return fmt::format(
        "{} lists no release brox can read: no heading or line of it begins with a version, as "
        "the README's \"The changelog\" and 'man brox' describe them",
        shown_changelog(changelog));
}

std::string notes_range_reversed(const Version& from, const Version& to) {
    // The range leaves out FROM and takes in TO, so it is empty for equal versions as well as for
    // swapped ones; "not older" fits both.
    return fmt::format(
        "{} is not older than {}, so no release lies after it up to it; give the older version "
        "first",
        from.text(), to.text());
}

std::string notes_from_not_older_than_installed(const Version& from, const Version& installed) {
    // The caller must have found that FROM is not older than the installed version. Equal
    // precedence is told apart here, and whatever remains is called newer without another test.
    if (compare_precedence(from, installed) == 0) {
        return fmt::format(
            "no TO given, so the notes would end with the installed version, and FROM {} is the "
            "installed version: no release lies after it; give an older FROM, or TO",
            from.text());
    }
    return fmt::format(
        "no TO given, so the notes would end with the installed version, {}, and FROM {} is "
        "newer: no release lies after it; give an older FROM, or TO",
        installed.text(), from.text());
}

std::string no_release_in_range(const NotesRequest& request, const ChangelogNotes& notes) {
    std::string nearest;
    // A gap has a release on both sides: for 1.3.0 to 1.4.0 these could be 1.2.0 and 2.0.0. With a
    // neighbour on one side only, that neighbour is the newest or the oldest release listed. With
    // neither, the sentence ends after the range.
    if (notes.nearest_below && notes.nearest_above) {
        nearest = fmt::format("; the nearest it lists are {}, below, and {}, above",
                              *notes.nearest_below, *notes.nearest_above);
    } else if (notes.nearest_below) {
        nearest = fmt::format("; the newest it lists is {}", *notes.nearest_below);
    } else if (notes.nearest_above) {
        nearest = fmt::format("; the oldest it lists is {}", *notes.nearest_above);
    }
    return fmt::format("{} lists no release after {} up to {}{}",
                       shown_changelog(request.changelog), request.from.text(), request.to.text(),
                       nearest);
}

}  // namespace brox
