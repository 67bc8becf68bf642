// Dates: the calendar behind day numbers, and dates written in and read from the date format.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>

#include "runtime/value.h"

namespace vx {

// Dates (day numbers are Julian day numbers on the Gregorian calendar)

struct DateParts {
  int year = 0;
  int month = 0;
  int day = 0;
  friend bool operator==(const DateParts&, const DateParts&) = default;
};

// The date of a calendar day in the years 0 to 9999; the empty date when there is no such day.
Date make_date(int year, int month, int day);
// Year, month and day of a date; zeros for the empty date.
DateParts split_date(Date date);

// The date written in settings().date_format: each run of d, m or y letters (either case) is the
// day, month or year in as many digits (yy the last two digits of the year), every other
// character is copied. The empty date has blanks where the digits would be. [1118]
std::string DTOC(const Value& date, std::source_location at = std::source_location::current());
// The date a text names, its digit groups read as day, month and year in the order of the date
// format. Blanks are ignored; the first other character after a group of digits moves on to the
// next group. A year below 100 lies in the hundred years from settings().epoch. A text that
// names no valid date gives the empty date. [1119]
Date CTOD(const Value& text, std::source_location at = std::source_location::current());

}  // namespace vx
