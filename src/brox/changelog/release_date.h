#pragma once

// The dates release headings carry, in the forms people write them, each checked to be a real
// day of the Gregorian calendar (2026-02-30 is none):
//   2026-07-20   2025-11-9   2026/04/01   2026.03.06        year first
//   July 20th, 2026   20 July 2026   Jan 5, 2026   6th December, 2024   August, 15, 2018
//   20.07.2026                                            day first, dotted
// Slashed dates that begin with the day or the month (05/06/2024) are none: the order of their
// parts is a guess.

#include <cstddef>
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
// starts `text`, or follows a blank, a line end, "(", "[", a comma, a slash, an emphasis mark
// ("*", "_") or a backtick, or a dash (hyphen, en dash, em dash and their kin) that starts
// `text` or follows a blank, a line end, ")" or "]". It ends `text`, or a blank, a line end,
// ")", "]", a comma, a semicolon, a colon, an emphasis mark, a backtick, or a full stop that
// ends `text` or precedes a blank follows it. So "- 2026-05-17", "(2026-05-17)",
// "/ 2026-05-17" and "released July 20th, 2026." hold one; "x-2026-05-17" and "2026-05-17x"
// hold none.
std::optional<CalendarDate> find_date(std::string_view text);

// The date that starts `text`, in one of the forms above and ending as find_date has it, and
// its length in bytes.
std::optional<CalendarDate> date_at(std::string_view text, std::size_t& length);

// True if `text` holds a run of exactly four digits: a year, and so most likely a date.
bool has_year(std::string_view text);

}  // namespace brox
