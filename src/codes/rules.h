// The value and text rules: how texts are measured, cut, trimmed, searched, replaced and
// compared, how a text is read as a number, and how numbers and dates are written as text.
//
// The operations keep the runtime's upper-case names. They take Values, so that absent arguments
// and table fields of an unexpected kind reach them; a value of the wrong kind is the argument
// error noted in brackets (subsystem "BASE", Quit only), reported at `at`, the caller's line.
// Texts are byte strings: one byte is one character, positions count from 1, and nothing is
// re-encoded. Letters are A-Z and a-z only; white space is space, tab, line feed and carriage
// return; a blank is the space alone.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>

#include "runtime/value.h"

namespace vx {

// The longest text that SPACE and STR will make; a longer request is their argument error rather
// than an allocation that brings the process down.
inline constexpr int64_t kMaxTextLength = int64_t{1} << 24;

// A number used as a count or a position: its whole part, cut towards zero and held within
// 64 bits; not-a-number counts as 0.
int64_t to_count(const Number& n);

// ---------------------------------------------------------------------------------------------
// Texts

// The number of characters, trailing blanks included. [1111]
int64_t LEN(const Value& v, std::source_location at = std::source_location::current());
// The first n characters; n <= 0 gives "", n beyond the length the whole text. [1124]
std::string LEFT(const Value& text, const Value& n,
                 std::source_location at = std::source_location::current());
// The last n characters, like LEFT; values of the wrong kind give "" (never fails).
std::string RIGHT(const Value& text, const Value& n);
// The characters from `start` on: 0 counts as 1, a negative start counts back from the end (-1
// the last character) and stops at the first; beyond the end gives "". Without a count to the
// end; a count of 0 or less gives "". [1110, also for a count given that is not a number]
std::string SUBSTR(const Value& text, const Value& start, const Value& count = Absent{},
                   std::source_location at = std::source_location::current());
// n blanks; n <= 0 gives "". [1105]
std::string SPACE(const Value& n, std::source_location at = std::source_location::current());
// Removes trailing blanks (spaces only). [1100]
std::string TRIM(const Value& v, std::source_location at = std::source_location::current());
// Removes leading white space. [1101]
std::string LTRIM(const Value& v, std::source_location at = std::source_location::current());
// a-z to A-Z; every other byte unchanged. [1102]
std::string UPPER(const Value& v, std::source_location at = std::source_location::current());
// A-Z to a-z; every other byte unchanged. [1103]
std::string LOWER(const Value& v, std::source_location at = std::source_location::current());
// Whether the first character is a letter / a digit; "" and other kinds give false.
bool ISALPHA(const Value& v);
bool ISDIGIT(const Value& v);
// A text of white space only, the number 0, the empty date, false and the absent value.
bool EMPTY(const Value& v);
// Where the first occurrence of `sought` begins; 0 when there is none, when `sought` is empty or
// longer than the text. [1108]
int64_t AT(const Value& sought, const Value& text,
           std::source_location at = std::source_location::current());
// Where the last occurrence begins, 0 as for AT; never fails (other kinds give 0).
int64_t RAT(const Value& sought, const Value& text);
// `sought $ text`: whether `sought` occurs in the text; "" occurs in no text. [1109]
bool contains(const Value& sought, const Value& text,
              std::source_location at = std::source_location::current());
// Every occurrence of `sought`, found left to right in the original text without overlaps,
// replaced; an empty `sought` or one longer than the text leaves the text unchanged. [1126]
std::string STRTRAN(const Value& text, const Value& sought, const Value& replacement,
                    std::source_location at = std::source_location::current());

// ---------------------------------------------------------------------------------------------
// Operators

// "+": two texts joined, or two numbers added (whole numbers exactly, in double precision when
// either is a double or the sum leaves 64 bits). Anything else is an error. [1081]
Value join(const Value& a, const Value& b,
           std::source_location at = std::source_location::current());
// "-" between two numbers, as "+" adds them. [1082]
Value minus(const Value& a, const Value& b,
            std::source_location at = std::source_location::current());

// Comparisons. Numbers compare by value, dates by day number, truth values false before true.
// Texts compare by unsigned byte. An absent value equals only another absent value, is unequal
// to everything else and neither less nor greater than anything; it never raises. Any other mix
// of kinds is the operator's error.

// "==": texts of the same length and characters; settings().exact plays no part. [1070]
bool exact_equal(const Value& a, const Value& b,
                 std::source_location at = std::source_location::current());
// "=": with exact comparison off, `a` begins with `b` (so anything = ""); with it on, both texts
// in full once their trailing blanks are removed. [1071]
bool equal(const Value& a, const Value& b,
           std::source_location at = std::source_location::current());
// "<>" / "!=": the negation of "=". [1072]
bool not_equal(const Value& a, const Value& b,
               std::source_location at = std::source_location::current());
// "<" and ">". Texts use the order of "=": with exact comparison off a text that begins with the
// other is neither less nor greater. [1073] [1075]
bool less(const Value& a, const Value& b,
          std::source_location at = std::source_location::current());
bool greater(const Value& a, const Value& b,
             std::source_location at = std::source_location::current());

// ---------------------------------------------------------------------------------------------
// Numbers

// The number at the start of the text: optional white space, one optional sign directly before
// the digits, digits with at most one ".". No digits gives 0. A whole number is exact while it
// fits 64 bits and goes on in double precision from the digit that would overflow; a number
// with a "." is a double. [1098]
Number VAL(const Value& v, std::source_location at = std::source_location::current());
// The number in exactly w columns, d of them decimals after a point: right-aligned, rounded
// half away from zero at the last place shown, "-" before the first digit, and w asterisks when
// it does not fit. A w below 1 means 10; with w of 1 or d <= 0 no decimals are written. Without
// w, 10 columns (20 for numbers beyond 9999999999 or below -999999999). [1099, also for w or d
// given and not numbers, and for w beyond kMaxTextLength]
std::string STR(const Value& n, const Value& w = Absent{}, const Value& d = Absent{},
                std::source_location at = std::source_location::current());

// ---------------------------------------------------------------------------------------------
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
