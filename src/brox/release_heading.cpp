#include "brox/release_heading.h"

#include <array>
#include <utility>

#include "brox/ascii.h"

namespace brox {
namespace {

constexpr int kDeepestReleaseLevel = 3;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool is_space(char c) {
    return is_blank(c) || c == '\n' || c == '\r';
}

bool is_version_char(char c) {
    return is_digit(c) || is_letter(c) || c == '.' || c == '+' || c == '-';
}

std::string_view without_v(std::string_view text) {
    if (text.size() > 1 && text[0] == 'v' && is_digit(text[1])) text.remove_prefix(1);
    return text;
}

std::string_view trim_spaces(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// The title without a leading "Version", "Release" or "Released" (any letter case) and the
// blanks after it.
std::string_view without_release_word(std::string_view title) {
    constexpr std::array<std::string_view, 3> kWords = {"version", "released", "release"};
    // Most titles begin with a version or a bracket, and are passed over at once.
    if (title.empty() || (to_lower(title.front()) != 'v' && to_lower(title.front()) != 'r')) {
        return title;
    }
    for (std::string_view word : kWords) {
        if (title.size() <= word.size() || !is_blank(title[word.size()])) continue;
        bool same = true;
        for (std::size_t i = 0; i < word.size() && same; ++i) same = to_lower(title[i]) == word[i];
        if (!same) continue;
        title.remove_prefix(word.size());
        while (!title.empty() && is_blank(title.front())) title.remove_prefix(1);
        return title;
    }
    return title;
}

std::optional<Version> parse_version(std::string_view text) {
    text = without_v(text);
    // Most headings that are no release ("### Bug Fixes") fail here, before the full parse.
    if (text.empty() || !is_digit(text.front())) return std::nullopt;
    return Version::parse(text);
}

// The bare version word at the start of `title` ("1.2.0: notes", "1.2.0 (2026-05-17)", but not
// "1.2.0_beta"), its length, or 0 if it is no version.
std::size_t version_word(std::string_view title) {
    std::size_t end = 0;
    while (end < title.size() && is_version_char(title[end])) ++end;
    if (end < title.size() && title[end] == '_') return 0;
    return end;
}

}  // namespace

std::optional<ReleaseHeading> parse_release_heading(const Heading& heading) {
    if (heading.level > kDeepestReleaseLevel) return std::nullopt;
    const std::string_view title = without_release_word(heading.title);
    std::optional<Version> first;
    std::vector<Version> more;
    std::string_view rest;
    if (title.starts_with('[')) {
        std::size_t close = title.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // Every "/"-separated part of the brackets is a version. The parts are short: a loop
        // finds a "/" sooner than a call to memchr.
        std::string_view list = title.substr(1, close - 1);
        for (;;) {
            std::size_t slash = 0;
            while (slash < list.size() && list[slash] != '/') ++slash;
            std::optional<Version> version = parse_version(list.substr(0, slash));
            if (!version) return std::nullopt;
            if (first) {
                more.push_back(std::move(*version));
            } else {
                first = std::move(version);
            }
            if (slash == list.size()) break;
            list.remove_prefix(slash + 1);
        }
        rest = title.substr(close + 1);
        // Anything may follow the brackets, such as the link to the release that
        // conventional-changelog and release-please write ("[1.2.0](https://...)"). The link
        // is passed over in one search rather than looked through for a date, which it is not.
        if (rest.starts_with('(')) {
            std::size_t end = rest.find(')');
            if (end != std::string_view::npos) rest.remove_prefix(end + 1);
        }
    } else {
        std::size_t end = version_word(title);
        first = parse_version(title.substr(0, end));
        if (!first) return std::nullopt;
        // More versions follow while what comes after a "/" is one: "1.44.0/0.66.0", while
        // "1.2.0/2026-05-17" is a version and a date.
        while (end < title.size() && title[end] == '/') {
            std::string_view after = title.substr(end + 1);
            std::size_t length = version_word(after);
            std::optional<Version> next = parse_version(after.substr(0, length));
            if (!next) break;
            more.push_back(std::move(*next));
            end += 1 + length;
        }
        rest = title.substr(end);
    }
    std::optional<CalendarDate> date = find_date(rest);
    std::string_view unread_date = !date && has_year(rest) ? trim_spaces(rest) : std::string_view();
    return ReleaseHeading{std::move(*first), std::move(more), date, unread_date};
}

}  // namespace brox
