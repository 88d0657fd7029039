#include "brox/release_heading.h"

#include "brox/ascii.h"
#include "brox/changelog.h"
#include "brox/markdown_lines.h"

namespace brox {
namespace {

constexpr int kDeepestReleaseLevel = 3;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool is_version_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
           c == '+' || c == '-';
}

std::string_view without_v(std::string_view text) {
    if (text.size() > 1 && text[0] == 'v' && is_digit(text[1])) text.remove_prefix(1);
    return text;
}

// The byte length of the dash `text` starts with: a hyphen, an en dash or an em dash (UTF-8).
std::size_t dash_length(std::string_view text) {
    if (text.empty()) return 0;
    if (text[0] == '-') return 1;
    bool wide = text.size() >= 3 && text[0] == '\xE2' && text[1] == '\x80' &&
                (text[2] == '\x93' || text[2] == '\x94');
    return wide ? 3 : 0;
}

bool is_date_at(std::string_view text, std::size_t at) {
    return at + 10 <= text.size() && is_iso_date(text.substr(at, 10));
}

// The first date in `rest` (the title after the version) that is written "- 2026-05-17" (the
// dash on its own, the date followed by a blank or the end) or "(2026-05-17)". A date run into
// other text ("2026-05-17x", "2026-05-17</new_date>") is not one.
std::string_view find_date(std::string_view rest) {
    for (std::size_t at = 0; at < rest.size(); ++at) {
        if (rest[at] == '(') {
            if (is_date_at(rest, at + 1) && at + 11 < rest.size() && rest[at + 11] == ')') {
                return rest.substr(at + 1, 10);
            }
            continue;
        }
        std::size_t dash = dash_length(rest.substr(at));
        if (dash == 0 || (at > 0 && !is_blank(rest[at - 1]))) continue;
        std::size_t date = at + dash;
        while (date < rest.size() && is_blank(rest[date])) ++date;
        if (date == at + dash || !is_date_at(rest, date)) continue;
        if (date + 10 == rest.size() || is_blank(rest[date + 10])) return rest.substr(date, 10);
    }
    return {};
}

}  // namespace

std::optional<ReleaseHeading> parse_release_heading(std::string_view line) {
    std::optional<AtxHeading> heading = parse_atx_heading(line);
    if (!heading || heading->level > kDeepestReleaseLevel) return std::nullopt;
    std::string_view title = heading->title;
    std::string_view version_text;
    std::string_view rest;
    if (title.starts_with('[')) {
        std::size_t close = title.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        version_text = title.substr(1, close - 1);
        rest = title.substr(close + 1);
        // Anything may follow the brackets, such as the link to the release that
        // conventional-changelog and release-please write ("[1.2.0](https://...)"). The link
        // is passed over in one search rather than looked through for a date, which it is not.
        if (rest.starts_with('(')) {
            std::size_t end = rest.find(')');
            if (end != std::string_view::npos) rest.remove_prefix(end + 1);
        }
    } else {
        // The version is a whole word: "1.2.0: notes" and "1.2.0 (2026-05-17)" begin with one,
        // "1.2.0_beta" does not.
        std::size_t end = 0;
        while (end < title.size() && is_version_char(title[end])) ++end;
        if (end < title.size() && title[end] == '_') return std::nullopt;
        version_text = title.substr(0, end);
        rest = title.substr(end);
    }
    version_text = without_v(version_text);
    // Most headings that are no release ("### Bug Fixes") fail here, before the full parse.
    if (version_text.empty() || !is_digit(version_text.front())) return std::nullopt;
    std::optional<Version> version = Version::parse(version_text);
    if (!version) return std::nullopt;
    return ReleaseHeading{std::move(*version), find_date(rest)};
}

}  // namespace brox
