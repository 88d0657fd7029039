// CHANGELOG.md comes with the plugin and may be anything. Each input is read twice:
// - as a changelog: the first two lines choose the old and new versions (defaults when they are
//   not versions), the rest is the file, and the releases, the count, the summary and the notes
//   version-notes prints must hold together whatever it is;
// - as the recipe of a generated Markdown document, whose headings (their levels and titles)
//   brox must find exactly where md4c, a CommonMark parser, finds them;
// - as the recipe of one line, which brox must take for a list item (with its marker) and for a
//   link reference definition exactly when md4c does.

#include <md4c.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brox/changelog/blocks.h"
#include "brox/changelog/changelog_file.h"
#include "brox/changelog/headings.h"
#include "brox/changelog/lines.h"
#include "brox/changelog/release_count.h"
#include "brox/changelog/release_date.h"
#include "brox/changelog/release_list.h"
#include "brox/notes/changelog_check.h"
#include "brox/notes/changelog_notes.h"
#include "brox/words/changelog_text.h"
#include "brox/words/notes_text.h"
#include "fuzz_check.h"

namespace {

std::string_view take_line(std::string_view& text) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    return line;
}

// The next line of a document, whose lines end at LF, CRLF or a lone CR.
std::string_view take_document_line(std::string_view& text) {
    std::size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos) {
        text = {};
        return line;
    }
    std::size_t next = end + 1;
    if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    text.remove_prefix(next);
    return line;
}

brox::Version version_or(std::string_view text, std::string_view fallback) {
    if (auto version = brox::Version::parse(text)) return *version;
    return *brox::Version::parse(fallback);
}

bool is_clean_date(const std::string& date) {
    return date == brox::kUnknownDate || brox::is_iso_date(date);
}

bool same_headings(const std::vector<brox::Heading>& a, const std::vector<brox::Heading>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.level == y.level && x.title.data() == y.title.data() &&
               x.title.size() == y.title.size() && x.lines.data() == y.lines.data() &&
               x.lines.size() == y.lines.size();
    });
}

// The headings by their plain definition: skip a byte-order mark, split into every line, pass
// over fenced code and HTML comments, and give every other line to the paragraph reading. An
// independent check of the scanner, which skips lines and reads those above an underline only
// when it meets one.
std::vector<brox::Heading> plain_headings(std::string_view text) {
    std::vector<brox::Heading> headings;
    brox::VerbatimBlocks verbatim;
    brox::Paragraphs paragraphs;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    while (!text.empty()) {
        std::string_view line = take_document_line(text);
        if (verbatim.advance(line)) {
            paragraphs.interrupt();
            continue;
        }
        if (std::optional<brox::Heading> heading = paragraphs.advance(line)) {
            headings.push_back(*heading);
        }
    }
    return headings;
}

bool within(std::string_view outer, std::string_view inner) {
    return inner.data() >= outer.data() &&
           inner.data() + inner.size() <= outer.data() + outer.size();
}

// The releases of any text hold together: in file order, their sections one after the other
// from the first release to the end of the text, their headings where their sections start.
void check_releases(std::string_view text, const std::vector<brox::Release>& releases) {
    for (std::size_t i = 0; i < releases.size(); ++i) {
        const brox::Release& r = releases[i];
        FUZZ_CHECK(!r.versions.empty());
        FUZZ_CHECK(r.level >= 0 && r.level <= 6);
        FUZZ_CHECK(r.begin < r.end && r.end <= text.size());
        FUZZ_CHECK(r.end == (i + 1 < releases.size() ? releases[i + 1].begin : text.size()));
        FUZZ_CHECK(r.line >= 1 && r.line < r.end_line);
        FUZZ_CHECK(i == 0 || releases[i - 1].end_line == r.line);
        FUZZ_CHECK(r.heading.data() == text.data() + r.begin && within(text, r.heading));
        const brox::ReleaseDate date = brox::release_date(text, r);
        FUZZ_CHECK(date.unread.empty() || (!date.date && within(text, date.unread)));
        FUZZ_CHECK(!date.date || brox::is_iso_date(brox::iso_text(*date.date)));
    }
}

// The count by its plain definition: every version of a release that counts, sorted and
// deduplicated, plus the installed version. An independent check of the count, which counts
// without sorting while the versions descend.
std::uint64_t plain_step_count(const std::vector<brox::Release>& releases,
                               const brox::Version& old_version, const brox::Version& new_version) {
    std::vector<brox::ReleaseVersion> below;
    for (const brox::Release& r : releases) {
        if (r.not_released) continue;
        for (const brox::ReleaseVersion& v : r.versions) {
            bool in_range = brox::compare_versions(v, old_version) > 0 &&
                            brox::compare_versions(v, new_version) < 0;
            if (in_range && (old_version.is_prerelease() || !brox::is_prerelease(v))) {
                below.push_back(v);
            }
        }
    }
    auto less = [](const auto& a, const auto& b) { return brox::compare_versions(a, b) < 0; };
    auto equal = [](const auto& a, const auto& b) { return brox::compare_versions(a, b) == 0; };
    std::sort(below.begin(), below.end(), less);
    return static_cast<std::uint64_t>(std::unique(below.begin(), below.end(), equal) -
                                      below.begin()) +
           1;
}

// version-notes prints the releases the notice counts and the pre-releases the count passes
// over, in file order: the counted ones each version once, so that where every counted release
// names one version and the installed version has one (and is newer than the old one, as
// version-notes requires), there are as many as the notice's steps. Each section lies in its
// release's span, from its heading on; its parts are views into it.
void check_notes(std::string_view text, const std::vector<brox::Release>& releases,
                 const brox::ReleaseRange& range, const brox::ChangelogSummary& summary,
                 const brox::Version& old_version, const brox::Version& new_version) {
    const brox::ChangelogNotes notes = brox::notes_between(text, old_version, new_version, true);
    FUZZ_CHECK(notes.has_releases == !releases.empty());
    FUZZ_CHECK(notes.step_count == summary.step_count);
    const auto counted_notes = static_cast<std::size_t>(
        std::count_if(notes.releases.begin(), notes.releases.end(),
                      [](const brox::NotedRelease& noted) { return noted.counted; }));
    // Each counted release is printed, or named as a repeat (as a passed-over one may be too).
    FUZZ_CHECK(counted_notes <= range.counted.size() &&
               counted_notes + notes.repeated.size() >= range.counted.size());
    bool one_version_each = true;
    std::size_t counted = 0;
    const char* previous_end = text.data();
    for (const brox::NotedRelease& noted : notes.releases) {
        FUZZ_CHECK(noted.section.data() >= previous_end && within(text, noted.section));
        previous_end = noted.section.data() + noted.section.size();
        FUZZ_CHECK(noted.section.starts_with(noted.heading));
        FUZZ_CHECK(noted.section.ends_with(noted.body) && within(noted.section, noted.body));
        FUZZ_CHECK(noted.highlights.has_value());
        for (const brox::KeptPart& part : noted.highlights->parts) {
            FUZZ_CHECK(within(noted.body, part.span.text));
        }
        if (!noted.counted) continue;
        // The next counted release whose heading this is: in file order, none skipped but
        // repeats.
        while (counted < range.counted.size() &&
               releases[range.counted[counted]].heading.data() != noted.heading.data()) {
            ++counted;
        }
        FUZZ_CHECK(counted < range.counted.size());
        const brox::Release& release = releases[range.counted[counted++]];
        one_version_each = one_version_each && release.versions.size() == 1;
        FUZZ_CHECK(noted.section.data() == text.data() + release.begin);
        FUZZ_CHECK(release.begin + noted.section.size() <= release.end);
        FUZZ_CHECK(noted.section.ends_with(noted.body) && within(noted.section, noted.body));
        FUZZ_CHECK(noted.line == release.line && noted.line <= noted.end_line &&
                   noted.end_line < release.end_line);
    }
    for (std::size_t i = counted; i < range.counted.size(); ++i) {
        one_version_each = one_version_each && releases[range.counted[i]].versions.size() == 1;
    }
    if (one_version_each && range.new_release && old_version < new_version) {
        FUZZ_CHECK(counted_notes == summary.step_count);
    }
    if (notes.releases.empty()) return;
    // What is printed: no control character but line breaks and tabs, and JSON of valid UTF-8.
    const brox::NotesRequest request{old_version, new_version, true, "-", {}};
    for (char c : brox::render_notes_text(request, notes)) {
        FUZZ_CHECK(c == '\n' || c == '\t' ||
                   (static_cast<unsigned char>(c) >= 0x20 && c != '\x7f'));
    }
    FUZZ_CHECK(nlohmann::json::accept(brox::render_notes_json(request, notes)));
}

// Two readings of one release agree: where it stands, its heading, dates and versions.
bool same_release(const brox::Release& a, const brox::Release& b) {
    auto texts = [](const brox::Release& r) {
        std::vector<std::string> out;
        for (const brox::ReleaseVersion& v : r.versions) out.push_back(brox::version_text(v));
        std::sort(out.begin(), out.end());
        return out;
    };
    return a.begin == b.begin && a.end == b.end && a.line == b.line && a.end_line == b.end_line &&
           a.heading.data() == b.heading.data() && a.heading.size() == b.heading.size() &&
           a.level == b.level && a.not_released == b.not_released &&
           a.title.data() == b.title.data() && a.title.size() == b.title.size() &&
           texts(a) == texts(b);
}

// changelog-check lists exactly the releases the count reads, with the dates the notice gives
// and the sections version-notes prints; what it could not read stands on lines of the text, in
// order.
void check_one_reader(std::string_view text, const std::vector<brox::Release>& releases,
                      const brox::ReleaseRange& range, const brox::ChangelogSummary& summary,
                      const brox::Version& old_version, const brox::Version& new_version) {
    const brox::ChangelogCheck check = brox::check_changelog(text);
    FUZZ_CHECK(check.releases.size() == releases.size());
    for (std::size_t i = 0; i < check.releases.size() && i < releases.size(); ++i) {
        const brox::NotedRelease& listed = check.releases[i].noted;
        FUZZ_CHECK(listed.line == releases[i].line);
        FUZZ_CHECK(listed.versions.size() == releases[i].versions.size());
        const std::optional<brox::CalendarDate> date = brox::release_date(text, releases[i]).date;
        FUZZ_CHECK(listed.date.has_value() == date.has_value());
        FUZZ_CHECK(!date || brox::iso_text(*listed.date) == brox::iso_text(*date));
    }
    auto listed_date = [&](const std::optional<std::size_t>& i) {
        if (!i || *i >= check.releases.size() || !check.releases[*i].noted.date) {
            return std::string(brox::kUnknownDate);
        }
        return brox::iso_text(*check.releases[*i].noted.date);
    };
    FUZZ_CHECK(summary.old_entry.date == listed_date(range.old_release));
    FUZZ_CHECK(summary.new_entry.date == listed_date(range.new_release));
    const brox::ChangelogNotes notes = brox::notes_between(text, old_version, new_version, true);
    for (const brox::NotedRelease& noted : notes.releases) {
        const auto listed =
            std::find_if(check.releases.begin(), check.releases.end(),
                         [&](const brox::CheckedRelease& r) { return r.noted.line == noted.line; });
        FUZZ_CHECK(listed != check.releases.end());
        if (listed == check.releases.end()) continue;
        FUZZ_CHECK(listed->noted.section.data() == noted.section.data() &&
                   listed->noted.section.size() == noted.section.size());
        FUZZ_CHECK(listed->noted.sections.size() == noted.sections.size());
        FUZZ_CHECK(listed->noted.highlights && noted.highlights &&
                   listed->noted.highlights->parts.size() == noted.highlights->parts.size());
    }
    const std::size_t last_line = brox::lines_in(text) + 1;
    for (std::size_t k = 0; k < check.problems.size(); ++k) {
        FUZZ_CHECK(check.problems[k].line >= 1 && check.problems[k].line <= last_line);
        FUZZ_CHECK(k == 0 || check.problems[k - 1].line <= check.problems[k].line);
    }
}

void check_changelog(std::string_view text) {
    brox::Version old_version = version_or(take_line(text), "1.10.5");
    brox::Version new_version = version_or(take_line(text), "1.10.10");

    std::vector<brox::Heading> headings;
    brox::Headings scanner(text);
    while (std::optional<brox::Heading> heading = scanner.next()) headings.push_back(*heading);
    FUZZ_CHECK(same_headings(headings, plain_headings(text)));

    const std::vector<brox::Release> releases = brox::read_releases(text);
    check_releases(text, releases);
    const brox::ReleaseRange range = brox::releases_between(releases, old_version, new_version);
    FUZZ_CHECK(range.step_count == plain_step_count(releases, old_version, new_version));
    FUZZ_CHECK(std::is_sorted(range.counted.begin(), range.counted.end()) &&
               std::adjacent_find(range.counted.begin(), range.counted.end()) ==
                   range.counted.end());
    for (std::size_t i : range.counted) {
        FUZZ_CHECK(std::any_of(releases[i].versions.begin(), releases[i].versions.end(),
                               [&](const brox::ReleaseVersion& v) {
                                   return brox::compare_versions(v, old_version) > 0 &&
                                          brox::compare_versions(v, new_version) <= 0;
                               }));
    }

    // The counted releases read in one pass, as version-notes reads them, are those of the whole
    // list, field by field (versions compared as a set: keys come before the others).
    const brox::CountedTransition counted =
        brox::count_transition(text, old_version, new_version, brox::Counted::kept);
    FUZZ_CHECK(counted.range.counted == range.counted);
    FUZZ_CHECK(counted.range.step_count == range.step_count);
    FUZZ_CHECK(counted.range.old_release == range.old_release &&
               counted.range.new_release == range.new_release);
    FUZZ_CHECK(counted.has_releases == !releases.empty());
    // Besides those counted, the releases kept hold the pre-releases the count passes over, in
    // file order: each a release of the list whose versions lie in the range.
    FUZZ_CHECK(counted.counts.size() == counted.releases.size());
    std::size_t next_counted = 0;
    std::size_t from = 0;
    for (std::size_t k = 0; k < counted.releases.size(); ++k) {
        const brox::Release& kept = counted.releases[k];
        if (counted.counts[k]) {
            FUZZ_CHECK(next_counted < range.counted.size());
            FUZZ_CHECK(same_release(kept, releases[range.counted[next_counted]]));
            from = range.counted[next_counted++] + 1;
            continue;
        }
        FUZZ_CHECK(std::any_of(
            kept.versions.begin(), kept.versions.end(), [&](const brox::ReleaseVersion& v) {
                return brox::is_prerelease(v) && brox::compare_versions(v, old_version) > 0 &&
                       brox::compare_versions(v, new_version) <= 0;
            }));
        while (from < releases.size() && !same_release(kept, releases[from])) ++from;
        FUZZ_CHECK(from < releases.size());
        ++from;
    }
    FUZZ_CHECK(next_counted == range.counted.size());

    brox::ChangelogSummary summary = brox::summarize_changelog(text, old_version, new_version);
    // At least one step, never more than the versions the text has room for ("# 0.0" and its
    // line end are six bytes, and each more version in one line, ",0.1", four), plus the
    // installed one; and only checked dates: these values go straight into the block the agent
    // reads.
    FUZZ_CHECK(summary.step_count == range.step_count);
    FUZZ_CHECK(summary.step_count >= 1 && summary.step_count <= text.size() / 4 + 1);
    FUZZ_CHECK(is_clean_date(summary.old_entry.date));
    FUZZ_CHECK(is_clean_date(summary.new_entry.date));
    FUZZ_CHECK(summary.old_entry.listed == range.old_release.has_value() &&
               summary.new_entry.listed == range.new_release.has_value());
    // The summary counts and dates as it goes, its versions read as keys where they are plain:
    // it agrees with the releases read whole.
    auto date_of = [&](const std::optional<std::size_t>& i) {
        const std::optional<brox::CalendarDate> date =
            i ? brox::release_date(text, releases[*i]).date : std::nullopt;
        return date ? brox::iso_text(*date) : std::string(brox::kUnknownDate);
    };
    FUZZ_CHECK(summary.old_entry.date == date_of(range.old_release));
    FUZZ_CHECK(summary.new_entry.date == date_of(range.new_release));
    // What is said on stderr quotes the changelog, escaped: no control character reaches the
    // terminal.
    for (char c : brox::changelog_shortfall_text(summary, old_version, new_version)) {
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != '\x7f');
    }
    check_notes(text, releases, range, summary, old_version, new_version);
    check_one_reader(text, releases, range, summary, old_version, new_version);
}

// The generated documents keep to the blocks brox reads as CommonMark has them: ATX and setext
// headings, paragraphs with lazy and indented continuation lines, fenced code, HTML comments on
// lines of their own, thematic breaks, link reference definitions, and list items and block
// quotes of one line of text, each closed at once. brox does not follow lists and block quotes
// beyond where their paragraphs end (a heading inside one, "- # 1.2.0", is none to it, what is
// indented under a list item is at the top level to it, and a fence indented under one does not
// end with it), so nothing is generated inside one, no fence or comment indented, nor a tab,
// nor inline markup, whose text md4c would give otherwise than as written.
class Recipe {
  public:
    explicit Recipe(std::string_view bytes) : bytes_(bytes) {}
    bool done() const { return at_ >= bytes_.size(); }
    unsigned next() { return done() ? 0U : static_cast<unsigned char>(bytes_[at_++]); }

  private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

std::string words(Recipe& recipe) {
    static constexpr std::string_view kWords[] = {
        "1.2.0", "v2.0", "Fixed", "a",  "bug",    "Release", "2026-05-17", "x",
        "=",     "-",    "#",     "1.", "(2026)", "0.9.1",   "~",          ">"};
    std::string out;
    const unsigned count = 1 + recipe.next() % 4;
    for (unsigned i = 0; i < count; ++i) {
        if (i > 0) out += ' ';
        out += kWords[recipe.next() % std::size(kWords)];
    }
    return out;
}

std::string generated_document(Recipe& recipe) {
    std::string doc;
    while (!recipe.done()) {
        const unsigned kind = recipe.next();
        const std::string indent(recipe.next() % 4, ' ');
        switch (kind % 16) {
            case 0:
                doc += "\n";
                break;
            case 1:
            case 2:
                doc += indent + std::string(1 + recipe.next() % 6, '#') + " " + words(recipe) +
                       (recipe.next() % 4 == 0 ? " ##" : "") + "\n";
                break;
            case 3:
                doc += indent + std::string(1 + recipe.next() % 4, '=') + "\n";
                break;
            case 4: {
                // Under no paragraph, "-" is an empty list item: closed at once, as below.
                const std::size_t dashes = 1 + recipe.next() % 4;
                doc += indent + std::string(dashes, '-') + (dashes == 1 ? "\n\nclosed\n" : "\n");
                break;
            }
            // Not indented: an indented fence or comment may stand inside a list item, and end
            // with it.
            case 5:
                doc += std::string(3 + recipe.next() % 2, recipe.next() % 2 ? '`' : '~') + "\n";
                break;
            // A blank line after "-->": md4c takes an indented line after an HTML block for a
            // paragraph's, where CommonMark has indented code.
            case 6:
                doc += "<!-- " + words(recipe) + (recipe.next() % 2 ? " -->\n" : "") + "\n";
                break;
            case 7:
                doc += "-->\n\n";
                break;
            case 8:
                doc += indent + "***\n";
                break;
            case 9:
                doc += indent + "[ref]: /url\n";
                break;
            // A list item or block quote is closed at once by a blank line and an unindented
            // paragraph: brox takes what is indented under an item as at the top level.
            case 10:
                doc += indent + (recipe.next() % 2 ? "- " : "2. ") + "item " + words(recipe) +
                       "\n\nclosed\n";
                break;
            case 11:
                doc += indent + "> quoted " + words(recipe) + "\n\nclosed\n";
                break;
            case 12:
                doc += "    indented " + words(recipe) + "\n";
                break;
            default:
                doc += indent + "text " + words(recipe) + "\n";
                break;
        }
    }
    return doc;
}

// Brackets are left out of titles on both sides: "[ref]" in a title is a link to the reference
// defined, whose text md4c gives.
std::string without_brackets(std::string title) {
    std::erase_if(title, [](char c) { return c == '[' || c == ']'; });
    return title;
}

struct Md4cHeadings {
    std::vector<std::pair<int, std::string>> headings;
    bool in_heading = false;
};

int enter_block(MD_BLOCKTYPE type, void* detail, void* data) {
    auto* md = static_cast<Md4cHeadings*>(data);
    if (type == MD_BLOCK_H) {
        md->headings.emplace_back(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level, "");
        md->in_heading = true;
    }
    return 0;
}

int leave_block(MD_BLOCKTYPE type, void*, void* data) {
    if (type == MD_BLOCK_H) static_cast<Md4cHeadings*>(data)->in_heading = false;
    return 0;
}

int no_span(MD_SPANTYPE, void*, void*) {
    return 0;
}

// md4c's CommonMark parse of `text` (no extensions), blocks and text given to the callbacks.
void parse_with_md4c(std::string_view text, int (*enter)(MD_BLOCKTYPE, void*, void*),
                     int (*leave)(MD_BLOCKTYPE, void*, void*),
                     int (*on_text)(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*), void* data) {
    MD_PARSER parser{};
    parser.enter_block = enter;
    parser.leave_block = leave;
    parser.enter_span = no_span;
    parser.leave_span = no_span;
    parser.text = on_text;
    FUZZ_CHECK(md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, data) == 0);
}

int text_of(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* data) {
    auto* md = static_cast<Md4cHeadings*>(data);
    if (!md->in_heading) return 0;
    std::string& title = md->headings.back().second;
    if (type == MD_TEXT_SOFTBR || type == MD_TEXT_BR) {
        title += '\n';
    } else {
        title.append(without_brackets(std::string(text, size)));
    }
    return 0;
}

// A heading's title as md4c gives it: without an ATX heading's closing sequence, and with the
// blanks around each line break of a setext heading's paragraph gone.
std::string comparable_title(const brox::Heading& heading) {
    std::string_view title = heading.title;
    if (heading.lines.find_first_of("\r\n") == std::string_view::npos) {
        std::size_t end = title.size();
        while (end > 0 && title[end - 1] == '#') --end;
        if (end == 0 || title[end - 1] == ' ') title = title.substr(0, end);
        while (!title.empty() && title.back() == ' ') title.remove_suffix(1);
    }
    std::string out;
    for (std::size_t i = 0; i < title.size(); ++i) {
        if (title[i] != '\n') {
            out += title[i];
            continue;
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += '\n';
        while (i + 1 < title.size() && title[i + 1] == ' ') ++i;
    }
    return out;
}

void check_against_md4c(std::string_view bytes) {
    Recipe recipe(bytes);
    const std::string doc = generated_document(recipe);
    Md4cHeadings md;
    parse_with_md4c(doc, enter_block, leave_block, text_of, &md);

    std::vector<std::pair<int, std::string>> found;
    brox::Headings headings(doc);
    while (std::optional<brox::Heading> heading = headings.next()) {
        found.emplace_back(heading->level, without_brackets(comparable_title(*heading)));
    }
    if (found != md.headings) {
        std::fprintf(stderr, "generated document:\n%s\n", doc.c_str());
        for (const auto& [level, title] : found)
            std::fprintf(stderr, "brox %d [%s]\n", level, title.c_str());
        for (const auto& [level, title] : md.headings)
            std::fprintf(stderr, "md4c %d [%s]\n", level, title.c_str());
    }
    FUZZ_CHECK(found == md.headings);
}

// One line, indented up to three spaces (beyond, md4c has indented code where brox's line checks
// look past it): made of the pieces of a link reference definition or of a list item's start,
// right and wrong, or of the characters they are made of.
std::string pick(Recipe& recipe, std::initializer_list<std::string_view> pieces) {
    return std::string(pieces.begin()[recipe.next() % pieces.size()]);
}

std::string generated_line(Recipe& recipe) {
    std::string line(recipe.next() % 4, ' ');
    switch (recipe.next() % 3) {
        case 0:
            line +=
                "[" + pick(recipe, {"", " ", "a", "a b", "a]b", "a[b", "a\\]b", "\\", "a\\"}) +
                "]" + pick(recipe, {":", " :", "", "::"}) + pick(recipe, {"", " ", "\t"}) +
                pick(recipe, {"", "/u", "<>", "<a b>", "<a", "/u(v)", "/u(v", "(", "a\\)", "<"}) +
                pick(recipe,
                     {"", " \"t\"", "\"t\"", " 't'", " (t)", " t", " \"t", " \"t\" x", "  "});
            break;
        case 1:
            line += pick(recipe, {"-", "+", "*", "1.", "1)", "0.", "2.", "123456789.",
                                  "1234567890.", "a.", "* *", "- - -", "-*", "01."}) +
                    pick(recipe, {"", " ", "  ", "\t", "     "}) +
                    pick(recipe, {"", "a", "# b", "- c", "* * *", "1.2.0"});
            break;
        default: {
            static constexpr std::string_view kBytes = "-+*1.)[]: \"<>()'/\\a\t0~#";
            const unsigned length = recipe.next() % 24;
            for (unsigned i = 0; i < length; ++i) line += kBytes[recipe.next() % kBytes.size()];
            break;
        }
    }
    // md4c takes a tab among the blanks that end a line for text after a definition, where
    // CommonMark has a blank: such blanks are left out.
    const std::size_t last = line.find_last_not_of(" \t");
    const std::size_t blanks = last == std::string::npos ? 0 : last + 1;
    if (line.find('\t', blanks) != std::string::npos) line.erase(blanks);
    return line;
}

// The blocks md4c finds at the top level of a document.
struct Md4cBlocks {
    std::vector<MD_BLOCKTYPE> types;
    char mark = 0;       // the first block's list marker, for a list
    unsigned start = 0;  // an ordered list's first number
    int depth = 0;
};

int enter_top_block(MD_BLOCKTYPE type, void* detail, void* data) {
    auto* md = static_cast<Md4cBlocks*>(data);
    if (md->depth++ == 1 && md->types.empty()) {
        if (type == MD_BLOCK_UL) md->mark = static_cast<MD_BLOCK_UL_DETAIL*>(detail)->mark;
        if (type == MD_BLOCK_OL) {
            md->mark = static_cast<MD_BLOCK_OL_DETAIL*>(detail)->mark_delimiter;
            md->start = static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start;
        }
    }
    if (md->depth == 2) md->types.push_back(type);
    return 0;
}

int leave_top_block(MD_BLOCKTYPE, void*, void* data) {
    --static_cast<Md4cBlocks*>(data)->depth;
    return 0;
}

int no_text(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) {
    return 0;
}

void check_line_against_md4c(std::string_view bytes) {
    Recipe recipe(bytes);
    const std::string line = generated_line(recipe);
    const brox::Indented indented = brox::indentation(line);
    // A blank line is no block to either; indented code is none of brox's line checks' concern.
    if (indented.rest.empty() || indented.columns > 3) return;
    Md4cBlocks md;
    parse_with_md4c(line, enter_top_block, leave_top_block, no_text, &md);

    const std::optional<brox::ListItem> item = brox::list_item(line);
    const bool md_list =
        !md.types.empty() && (md.types.front() == MD_BLOCK_UL || md.types.front() == MD_BLOCK_OL);
    // A definition alone in a document leaves md4c nothing to give.
    const bool md_definition = md.types.empty();
    if (item.has_value() != md_list || brox::is_link_definition(line) != md_definition ||
        (item && (item->marker != md.mark || item->first_number != (md.start == 1) ||
                  item->bullet() != (md.types.front() == MD_BLOCK_UL)))) {
        std::fprintf(stderr, "line [%s]: brox %s%c, definition %d; md4c %zu blocks, mark %c\n",
                     line.c_str(), item ? "item " : "no item", item ? item->marker : ' ',
                     brox::is_link_definition(line), md.types.size(), md.mark ? md.mark : ' ');
    }
    FUZZ_CHECK(item.has_value() == md_list);
    FUZZ_CHECK(brox::is_link_definition(line) == md_definition);
    if (item) {
        FUZZ_CHECK(item->marker == md.mark);
        FUZZ_CHECK(item->bullet() == (md.types.front() == MD_BLOCK_UL));
        FUZZ_CHECK(item->bullet() || item->first_number == (md.start == 1));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_changelog(bytes);
    check_against_md4c(bytes);
    check_line_against_md4c(bytes);
    return 0;
}
