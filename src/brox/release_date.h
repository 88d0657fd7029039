#pragma once

// The dates release headings carry, in the forms people write them, each checked to be a real
// day of the Gregorian calendar (2026-02-30 is none):
//   2026-07-20                                   ISO 8601
//   July 20th, 2026   20 July 2026   Jan 5, 2026   6th December, 2024
//   20.07.2026                                   day first, dotted
// Slashed dates of two-digit parts (05/06/2024) are none: the order of their parts is a guess.

#include <optional>
#include <string>
#include <string_view>

namespace brox {

struct CalendarDate {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;    // 1 to the month's length
};

// The date as YYYY-MM-DD.
std::string iso_text(const CalendarDate& date);

// True for exactly ten characters of the form YYYY-MM-DD that name a real day.
bool is_iso_date(std::string_view text);

// The first date in `text` in one of the forms above that stands as a word of its own. It
// starts `text`, or follows a blank, a line end, "(", "[", a comma, a slash, or a dash (hyphen,
// en dash, em dash and their kin) that starts `text` or follows a blank, a line end, ")" or
// "]". It ends `text`, or a blank, a line end, ")", "]", a comma, a semicolon, or a full stop
// that ends `text` or precedes a blank follows it. So "- 2026-05-17", "(2026-05-17)",
// "/ 2026-05-17" and "released July 20th, 2026." hold one; "x-2026-05-17", "2026-05-17x" and
// "2026-5-17" hold none.
std::optional<CalendarDate> find_date(std::string_view text);

// True if `text` holds a run of exactly four digits: a year, and so most likely a date.
bool has_year(std::string_view text);

}  // namespace brox
