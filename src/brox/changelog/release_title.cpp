#include "brox/changelog/release_title.h"

#include <array>
#include <utility>

#include "brox/changelog/blocks.h"
#include "brox/sys/ascii.h"

namespace brox {
namespace {

constexpr std::size_t kMaxPrefixWords = 4;
constexpr std::size_t kMaxPrefixBytes = 48;
// An inline HTML tag ("<small>", "<a name=\"1.2.0\">") is passed over when it closes this soon.
constexpr std::size_t kMaxTagBytes = 200;
// A line under a heading with no release word before its text is taken for a date that brox
// could not read only when it is this short ("_Mar 2024_", "(2024/13/01)").
constexpr std::size_t kMaxUnreadDateLine = 24;

// Letters of any script (UTF-8 bytes beyond ASCII are taken as such), and the "-" and "'" of
// words such as "auto-changelog".
bool is_word_byte(char c) {
    return is_letter(c) || static_cast<unsigned char>(c) >= 0x80 || c == '-' || c == '\'';
}

std::string_view first_line(std::string_view text) {
    return text.substr(0, find_line_end(text, 0));
}

template <std::size_t N>
bool is_one_of(std::string_view word, const std::array<std::string_view, N>& words) {
    for (std::string_view w : words) {
        if (equals_lower(word, w)) return true;
    }
    return false;
}

// Past what dresses a title up at `at`: blanks, emphasis, inline code marks, a link's "[", a
// backslash before punctuation, and inline HTML tags.
std::size_t past_markup(std::string_view text, std::size_t at) {
    while (at < text.size()) {
        const char c = text[at];
        const bool escape = c == '\\' && at + 1 < text.size() && is_punctuation(text[at + 1]);
        if (is_blank(c) || c == '*' || c == '_' || c == '~' || c == '`' || c == '[' || escape) {
            ++at;
        } else if (c == '<' && at + 1 < text.size() &&
                   (is_letter(text[at + 1]) || text[at + 1] == '/')) {
            const std::size_t close = text.substr(at, kMaxTagBytes).find('>');
            if (close == std::string_view::npos) return at;
            at += close + 1;
        } else {
            return at;
        }
    }
    return at;
}

// A word of letters at `at` and its end, a colon after it included; `at` itself if none.
std::size_t word_end(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && is_word_byte(text[end])) ++end;
    if (end > at && end < text.size() && text[end] == ':') ++end;
    return end;
}

bool is_release_word(std::string_view word) {
    if (word.ends_with(':')) word.remove_suffix(1);
    static constexpr std::array<std::string_view, 3> kWords = {"version", "release", "released"};
    return is_one_of(word, kWords);
}

// Past what separates a date from the version after it: blanks, ":", ",", dashes, and the
// emphasis or backtick that closes the date ("`12 Mar 2026` 1.2.0").
std::size_t past_separators(std::string_view text, std::size_t at) {
    for (;;) {
        if (at < text.size() && (is_blank(text[at]) || text[at] == ':' || text[at] == ',' ||
                                 text[at] == '*' || text[at] == '_' || text[at] == '`')) {
            ++at;
            continue;
        }
        const std::size_t dash = dash_at(text, at);
        if (dash == 0) return at;
        at += dash;
    }
}

// Past a time of day and a zone after a date at `at`: " 22:18", " 22:18:01 +0800",
// " 10:00 UTC", " 09:30:00Z"; `at` itself when no time follows.
std::size_t past_time_and_zone(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && is_blank(text[end])) ++end;
    std::size_t digits = 0;
    while (end + digits < text.size() && is_digit(text[end + digits])) ++digits;
    if (digits < 1 || digits > 2) return at;
    end += digits;
    // ":MM", and ":SS" after it or not.
    for (int part = 0; part < 2; ++part) {
        if (end + 3 > text.size() || text[end] != ':' || !is_digit(text[end + 1]) ||
            !is_digit(text[end + 2])) {
            if (part == 0) return at;
            break;
        }
        end += 3;
    }
    if (end < text.size() && (text[end] == 'Z' || text[end] == 'z')) return end + 1;
    std::size_t zone = end;
    while (zone < text.size() && is_blank(text[zone])) ++zone;
    if (zone < text.size() && (text[zone] == '+' || text[zone] == '-')) {
        std::size_t z = zone + 1;
        std::size_t zone_digits = 0;
        while (z < text.size() && (is_digit(text[z]) || text[z] == ':') && z - zone <= 5) {
            zone_digits += is_digit(text[z]) ? 1 : 0;
            ++z;
        }
        if (zone_digits == 2 || zone_digits == 4) return z;
    }
    for (std::string_view name : {std::string_view("UTC"), std::string_view("GMT")}) {
        if (text.substr(zone, name.size()) == name) return zone + name.size();
    }
    return end;
}

// Whether `text` may begin with a date: a month's name, a year (four digits) or a day (one or
// two digits and a blank, or an ordinal suffix).
bool may_start_with_date(std::string_view text) {
    if (text.empty()) return false;
    if (is_letter(text.front())) return true;
    std::size_t digits = 0;
    while (digits < text.size() && is_digit(text[digits])) ++digits;
    if (digits == 4) return true;
    return (digits == 1 || digits == 2) && digits < text.size() &&
           (is_blank(text[digits]) || is_letter(text[digits]));
}

// Reads up to four words and then a version list at `at`; the end of the list, or npos.
std::size_t read_prefix_and_versions(std::string_view line, std::size_t at, ReleaseTitle& out) {
    const std::size_t prefix_begin = at;
    std::size_t prefix_end = at;
    std::size_t words = 0;
    for (;;) {
        const std::size_t start = past_markup(line, at);
        if (start < line.size() &&
            (is_digit(line[start]) || line[start] == 'v' || line[start] == 'V')) {
            if (read_versions(line.substr(start), out.versions)) {
                std::string_view prefix = line.substr(prefix_begin, prefix_end - prefix_begin);
                out.prefix = is_release_word(prefix) ? std::string_view() : prefix;
                return start + out.versions.length;
            }
        }
        if (words == kMaxPrefixWords) return std::string_view::npos;
        const std::size_t end = word_end(line, start);
        if (end == start || end - prefix_begin > kMaxPrefixBytes) return std::string_view::npos;
        // Whatever follows a word of the prefix starts another: "Version1.2.0" names none.
        if (end < line.size() && !is_blank(line[end]) && past_markup(line, end) == end) {
            return std::string_view::npos;
        }
        prefix_end = end;
        at = end;
        ++words;
    }
}

// The text after a version that ended a link's text ("](https://...)") or a bracket, without
// them: link destinations hold no date.
std::string_view after_link(std::string_view rest) {
    if (rest.starts_with("](")) {
        const std::size_t close = rest.find(')');
        return close == std::string_view::npos ? std::string_view() : rest.substr(close + 1);
    }
    if (rest.starts_with(']')) rest.remove_prefix(1);
    return rest;
}

// The first date in `text` outside link destinations ("](...)").
std::optional<CalendarDate> find_date_outside_links(std::string_view text) {
    while (!text.empty()) {
        const std::size_t link = text.find("](");
        if (std::optional<CalendarDate> date = find_date(text.substr(0, link))) return date;
        if (link == std::string_view::npos) return std::nullopt;
        const std::size_t close = text.find(')', link + 2);
        if (close == std::string_view::npos) return std::nullopt;
        text.remove_prefix(close + 1);
    }
    return std::nullopt;
}

// Whether `text` holds a year outside link destinations: a commit's hash in a link's target
// ("(https://host/g/028fd6c2b2470b28)") is no date.
bool has_year_outside_links(std::string_view text) {
    while (!text.empty()) {
        const std::size_t link = text.find("](");
        if (has_year(text.substr(0, link))) return true;
        if (link == std::string_view::npos) return false;
        const std::size_t close = text.find(')', link + 2);
        if (close == std::string_view::npos) return false;
        text.remove_prefix(close + 1);
    }
    return false;
}

// Whether the words of `text` mark a release as none (see ReleaseTitle::not_released).
bool marks_not_released(std::string_view text) {
    static constexpr std::array<std::string_view, 8> kWords = {
        "unreleased", "unpublished", "skipped", "wip", "tbd", "tbc", "planned", "upcoming"};
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kPairs = {{
        {"in", "progress"},
        {"in", "development"},
        {"not", "released"},
        {"not", "yet"},
    }};
    std::string_view previous;
    std::size_t words = 0;
    bool next = false;
    // Words are runs of letters; most rests ("] - 2026-05-17") hold none at all.
    for (std::size_t at = find_letter(text, 0), end = at; at < text.size();
         at = find_letter(text, end)) {
        end = at;
        while (end < text.size() && is_letter(text[end])) ++end;
        const std::string_view word = text.substr(at, end - at);
        if (is_one_of(word, kWords)) return true;
        for (const auto& [first, second] : kPairs) {
            if (equals_lower(previous, first) && equals_lower(word, second)) return true;
        }
        next = equals_lower(word, "next");
        previous = word;
        ++words;
    }
    return words == 1 && next;
}

bool is_weekday(std::string_view word) {
    static constexpr std::array<std::string_view, 14> kDays = {
        "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday",
        "mon",    "tue",     "wed",       "thu",      "fri",    "sat",      "sun"};
    return is_one_of(word, kDays);
}

bool is_date_word(std::string_view word) {
    if (word.ends_with(':')) word.remove_suffix(1);
    static constexpr std::array<std::string_view, 4> kWords = {"released", "release", "date",
                                                               "published"};
    return is_one_of(word, kWords);
}

// Past emphasis marks, colons, dashes and blanks at `at`.
std::size_t past_label_marks(std::string_view text, std::size_t at) {
    for (;;) {
        if (at < text.size() &&
            (is_blank(text[at]) || text[at] == '*' || text[at] == '_' || text[at] == ':')) {
            ++at;
        } else if (const std::size_t dash = dash_at(text, at); dash > 0) {
            at += dash;
        } else {
            return at;
        }
    }
}

// The length of a label before a date, with what sets it apart: "Released:", "Release date: ",
// "**Released:** ", "**Date**: ", "_Release date_ - "; 0 for none. Its words are release words,
// in any letter case, and "on" after them.
std::size_t past_label(std::string_view text) {
    std::size_t at = 0;
    std::size_t words = 0;
    for (;;) {
        const std::size_t start = words == 0 ? 0 : past_label_marks(text, at);
        const std::size_t end = word_end(text, start);
        const std::string_view word = text.substr(start, end - start);
        const bool on = words > 0 && equals_lower(word, "on");
        if (end == start || words == 3 || !(is_date_word(word) || on)) break;
        at = end;
        ++words;
    }
    return words == 0 ? 0 : past_label_marks(text, at);
}

// `line` without the markup that may stand before its text: blanks, "#"s, ">", a list marker,
// emphasis, brackets and inline tags.
std::string_view without_leading_markup(std::string_view line) {
    std::size_t at = 0;
    for (;;) {
        const std::size_t before = at;
        at = past_markup(line, at);
        while (at < line.size() && (line[at] == '#' || line[at] == '>' || line[at] == '(')) ++at;
        if (const std::optional<ListItem> item = list_item(line.substr(at));
            item && item->bullet() && !item->text.empty()) {
            at = static_cast<std::size_t>(item->text.data() - line.data());
        }
        if (at == before) return line.substr(at);
    }
}

std::string_view without_trailing_markup(std::string_view text) {
    for (;;) {
        const std::size_t size = text.size();
        while (!text.empty() &&
               (is_space(text.back()) || text.back() == '*' || text.back() == '_' ||
                text.back() == '~' || text.back() == ')' || text.back() == ']' ||
                text.back() == '.' || text.back() == '`' || text.back() == '#')) {
            text.remove_suffix(1);
        }
        if (text.ends_with('>')) {
            const std::size_t open = text.rfind('<');
            if (open != std::string_view::npos && text.size() - open <= kMaxTagBytes) {
                text = text.substr(0, open);
            }
        }
        if (text.size() == size) return text;
    }
}

// The rest of a title after its versions end at `end`: its date when wanted, and whether it
// marks the release as none.
void read_rest(std::string_view line, std::size_t end, ReleaseTitle& out, TitleDate date) {
    const std::string_view rest = after_link(line.substr(end));
    if (date == TitleDate::read && !out.date) out.date = find_date_outside_links(rest);
    if (date == TitleDate::read && !out.date && has_year_outside_links(rest)) {
        out.unread_date = trim_spaces(rest);
    }
    out.not_released = marks_not_released(rest);
}

}  // namespace

std::optional<ReleaseTitle> read_release_title(std::string_view title) {
    ReleaseTitle out;
    if (!read_release_title(title, out)) return std::nullopt;
    return out;
}

bool read_release_title(std::string_view title, ReleaseTitle& out, TitleDate date_wanted) {
    const std::string_view line = first_line(title);
    out.prefix = {};
    out.dated_prefix = false;
    out.date.reset();
    out.unread_date = {};
    out.not_released = false;
    const std::size_t start = past_markup(line, 0);
    std::size_t end = std::string_view::npos;
    std::optional<CalendarDate> date;
    // A date first, when a version follows it: "12 May 2026: app 1.2.0". Else "2026.08.19" is
    // a calendar version. Most titles begin with a version, whose first number is no year, and
    // no day standing alone.
    std::size_t date_length = 0;
    if (may_start_with_date(line.substr(start)) &&
        (date = date_at(line.substr(start), date_length))) {
        const std::size_t after =
            past_separators(line, past_time_and_zone(line, start + date_length));
        if (after > start + date_length) end = read_prefix_and_versions(line, after, out);
        if (end != std::string_view::npos) {
            out.date = date;
            out.dated_prefix = true;
        }
    }
    if (end == std::string_view::npos) end = read_prefix_and_versions(line, start, out);
    if (end == std::string_view::npos) return false;
    read_rest(line, end, out, date_wanted);
    return true;
}

LineDate read_line_date(std::string_view line) {
    LineDate out;
    std::string_view text = without_trailing_markup(without_leading_markup(line));
    // A weekday before the date: "Friday, May 03, 2024".
    std::size_t end = word_end(text, 0);
    if (end > 0 && is_weekday(text.substr(0, end)) && end < text.size() && text[end] == ',') {
        text.remove_prefix(end + 1);
        text = trim_spaces(text);
    }
    const std::size_t label = past_label(text);
    const bool labelled = label > 0;
    text.remove_prefix(label);
    // The date as the line's first words, whatever follows it: "_2026-05-17_  [diff](...)",
    // "- 2026-05-17 - [4 commits](...)", "[2026-05-17](...) notes".
    std::size_t length = 0;
    if (std::optional<CalendarDate> date = date_at(text, length)) {
        out.date = date;
        return out;
    }
    // Only the line's first line is looked through for a date it cannot read: under a setext
    // title the rest are the release's entries.
    const std::string_view first = first_line(text);
    if (has_year(first) && (labelled || first.size() <= kMaxUnreadDateLine)) {
        out.unread_date = trim_spaces(first_line(trim_spaces(line)));
    }
    return out;
}

}  // namespace brox
