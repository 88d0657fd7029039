#include "brox/changelog/release_date.h"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cstddef>

#include "brox/sys/ascii.h"

namespace brox {
namespace {

// A day of the Gregorian calendar: 2026-02-30 is none.
bool is_real_date(const CalendarDate& date) {
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) return false;
    return std::chrono::year_month_day(std::chrono::year(date.year),
                                       std::chrono::month(static_cast<unsigned>(date.month)),
                                       std::chrono::day(static_cast<unsigned>(date.day)))
        .ok();
}

// The value of the `count` digits at `at`; -1 if one of them is no digit or the text ends first.
int number_at(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!is_digit(text[i])) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// A date read at the start of a text, and how many characters it took.
struct Reading {
    CalendarDate date;
    std::size_t length = 0;
};

// A number of one or two digits at `at` that no further digit follows; `at` moves past it.
int read_short_number(std::string_view text, std::size_t& at) {
    std::size_t end = at;
    while (end < text.size() && is_digit(text[end]) && end - at < 3) ++end;
    if (end == at || end - at > 2) return -1;
    const int value = number_at(text, at, end - at);
    at = end;
    return value;
}

// "2026-07-20", the form most changelogs write: its ten characters looked at once.
std::optional<Reading> read_iso(std::string_view text) {
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int digits[8];
    constexpr std::array<std::size_t, 8> kAt = {0, 1, 2, 3, 5, 6, 8, 9};
    for (std::size_t i = 0; i < kAt.size(); ++i) {
        const char c = text[kAt[i]];
        if (!is_digit(c)) return std::nullopt;
        digits[i] = c - '0';
    }
    if (text.size() > 10 && is_digit(text[10])) return std::nullopt;
    const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
    return Reading{{year, digits[4] * 10 + digits[5], digits[6] * 10 + digits[7]}, 10};
}

// Year first: "2026-07-20", "2025-11-9", "2026/04/01", "2026.03.06". With the year first, the
// month comes next in every custom, so slashes and dots have one reading here.
std::optional<Reading> read_year_first(std::string_view text) {
    const int year = number_at(text, 0, 4);
    if (year < 0 || text.size() < 8) return std::nullopt;
    const char separator = text[4];
    if (separator != '-' && separator != '/' && separator != '.') return std::nullopt;
    std::size_t at = 5;
    const int month = read_short_number(text, at);
    if (month < 0 || at >= text.size() || text[at] != separator) return std::nullopt;
    ++at;
    const int day = read_short_number(text, at);
    if (day < 0) return std::nullopt;
    return Reading{{year, month, day}, at};
}

std::optional<Reading> read_dotted(std::string_view text) {
    if (text.size() < 10 || text[2] != '.' || text[5] != '.') return std::nullopt;
    const int day = number_at(text, 0, 2);
    const int month = number_at(text, 3, 2);
    const int year = number_at(text, 6, 4);
    if (year < 0 || month < 0 || day < 0) return std::nullopt;
    return Reading{{year, month, day}, 10};
}

constexpr std::array<std::string_view, 12> kMonths = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};

// The month (1 to 12) that the word at `at` names in English, in full, by its first three
// letters or as "Sept", in any letter case; 0 if it names none. A full stop may follow the
// short forms. On a
// month, `at` moves past it.
int read_month(std::string_view text, std::size_t& at) {
    std::size_t end = at;
    while (end < text.size() && is_letter(text[end])) ++end;
    const std::size_t length = end - at;
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        const std::string_view name = kMonths[i];
        // "Sept", as many write September.
        const bool sept = length == 4 && i == 8;
        if (length != 3 && length != name.size() && !sept) continue;
        bool same = true;
        for (std::size_t k = 0; k < length && same; ++k) same = to_lower(text[at + k]) == name[k];
        if (!same) continue;
        if ((length == 3 || sept) && end < text.size() && text[end] == '.') ++end;
        at = end;
        return static_cast<int>(i) + 1;
    }
    return 0;
}

// A day of one or two digits at `at`, with or without an ordinal suffix (st, nd, rd or th, in
// any letter case), standing apart from the letters and digits after it; 0 if there is none.
// On a day, `at` moves past it.
int read_day(std::string_view text, std::size_t& at) {
    std::size_t end = at;
    while (end < text.size() && is_digit(text[end]) && end - at < 3) ++end;
    const std::size_t digits = end - at;
    if (digits == 0 || digits > 2) return 0;
    const int day = number_at(text, at, digits);
    if (end + 2 <= text.size() && is_letter(text[end])) {
        const char a = to_lower(text[end]);
        const char b = to_lower(text[end + 1]);
        const bool ordinal = (a == 's' && b == 't') || (a == 'n' && b == 'd') ||
                             (a == 'r' && b == 'd') || (a == 't' && b == 'h');
        if (!ordinal) return 0;
        end += 2;
    }
    if (end < text.size() && (is_letter(text[end]) || is_digit(text[end]))) return 0;
    at = end;
    return day;
}

// At least one blank or line end; `at` moves past them all.
bool read_spaces(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size() && is_space(text[at])) ++at;
    return at > start;
}

// A comma with any blanks after it, or blanks alone.
bool read_separator(std::string_view text, std::size_t& at) {
    if (at < text.size() && text[at] == ',') {
        ++at;
        read_spaces(text, at);
        return true;
    }
    return read_spaces(text, at);
}

// "July 20th, 2026", "Jan 5, 2026", "20 July 2026", "6th December, 2024".
std::optional<Reading> read_named(std::string_view text) {
    std::size_t at = 0;
    int month = 0;
    int day = 0;
    if (is_letter(text.front())) {
        month = read_month(text, at);
        // "August 15, 2018", and "August, 15, 2018" as some write it.
        if (month == 0 || !read_separator(text, at)) return std::nullopt;
        day = read_day(text, at);
    } else {
        day = read_day(text, at);
        if (day == 0 || !read_spaces(text, at)) return std::nullopt;
        month = read_month(text, at);
    }
    if (month == 0 || day == 0 || !read_separator(text, at)) return std::nullopt;
    const int year = number_at(text, at, 4);
    if (year < 0) return std::nullopt;
    return Reading{{year, month, day}, at + 4};
}

// Emphasis and a code span's backtick set a date apart as a blank does: "_2026-05-17_",
// "`12 Mar 2026`".
bool is_inline_mark(char c) {
    return c == '*' || c == '_' || c == '`';
}

bool starts_word(std::string_view text, std::size_t at) {
    if (at == 0) return true;
    const char c = text[at - 1];
    if (is_space(c) || c == '(' || c == '[' || c == ',' || c == '/' || is_inline_mark(c)) {
        return true;
    }
    const std::size_t dash = dash_before(text, at);
    if (dash == 0) return false;
    if (dash == at) return true;
    const char before = text[at - dash - 1];
    return is_space(before) || before == ')' || before == ']';
}

bool ends_word(std::string_view text, std::size_t at) {
    if (at >= text.size()) return true;
    const char c = text[at];
    if (is_space(c) || c == ')' || c == ']' || c == ',' || c == ';' || c == ':' ||
        is_inline_mark(c)) {
        return true;
    }
    return c == '.' && (at + 1 == text.size() || is_space(text[at + 1]));
}

}  // namespace

std::string iso_text(const CalendarDate& date) {
    return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

bool is_iso_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    std::optional<Reading> reading = read_year_first(text);
    return reading && reading->length == 10 && is_real_date(reading->date);
}

std::optional<CalendarDate> find_date(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!is_digit(text[at]) && !is_letter(text[at])) continue;
        if (!starts_word(text, at)) continue;
        std::size_t length = 0;
        if (std::optional<CalendarDate> date = date_at(text.substr(at), length)) return date;
    }
    return std::nullopt;
}

std::optional<CalendarDate> date_at(std::string_view text, std::size_t& length) {
    if (text.empty()) return std::nullopt;
    std::optional<Reading> reading;
    if (is_digit(text.front())) {
        reading = read_iso(text);
        if (!reading) reading = read_year_first(text);
        if (!reading) reading = read_dotted(text);
    }
    if (!reading) reading = read_named(text);
    if (!reading || !ends_word(text, reading->length) || !is_real_date(reading->date)) {
        return std::nullopt;
    }
    length = reading->length;
    return reading->date;
}

bool has_year(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        if (!is_digit(text[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && is_digit(text[end])) ++end;
        if (end - at == 4) return true;
        at = end;
    }
    return false;
}

}  // namespace brox
