/*
 * Decodes the stored bytes of numeric, logical and date fields into values. Each decoder works on
 * the bytes alone and reports no errors: unusable input becomes 0, false or the empty date.
 * decode_date checks its parts with valid_date before julian_day turns them into a day number.
 */
#include "dbfntx/field_decode.h"

#include <cmath>
#include <limits>

namespace vx::dbfntx {

// Expects a date that valid_date has accepted. January and February count as months of the year
// before, so that a leap day falls at the end of a year. For 1 January 2000 the terms are -32074 +
// 2483334 + 336 - 51 = 2451545.
int64_t julian_day(int year, int month, int day) {
  // The usual integer formula; every division has a positive dividend for years 0..9999.
  const int64_t a = month < 3 ? -1 : 0;
  const int64_t y = year;
  const int64_t m = month;
  return (day - 32075) + 1461 * (y + 4800 + a) / 4 + 367 * (m - 2 - a * 12) / 12 -
         3 * ((y + 4900 + a) / 100) / 4;
}

bool valid_date(int year, int month, int day) {
  // The month is checked here because it indexes kDays below.
  if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int last = month == 2 && leap ? 29 : kDays[month - 1];
  return day <= last;
}

Number decode_numeric(std::string_view bytes, int decimals) {
  size_t i = 0;
  while (i < bytes.size() &&
         (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\r')) {
    ++i;
  }
  bool negative = false;
  if (i < bytes.size() && (bytes[i] == '-' || bytes[i] == '+')) {
    negative = bytes[i] == '-';
    ++i;
  }
  int64_t whole = 0;
  double big = 0;  // used once the digits no longer fit 64 bits
  bool overflow = false;
  bool dot = false;
  int fraction_digits = 0;
  for (; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '.' && !dot) {
      dot = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    const int digit = c - '0';
    if (dot) ++fraction_digits;
    // Tests whether whole * 10 + digit would pass the 64-bit limit without computing it. After
    // 922337203685477580 a 7 still fits, while an 8 moves on to double precision.
    if (!overflow && whole > (std::numeric_limits<int64_t>::max() - digit) / 10) {
      overflow = true;
      big = static_cast<double>(whole);
    }
    if (overflow) {
      big = big * 10 + digit;
    } else {
      whole = whole * 10 + digit;
    }
  }
  // The field's decimals only choose the kind of number and never scale it: "12" with 2 decimals
  // is 12 as a double, not 0.12.
  if (!dot && !overflow && decimals <= 0) return Number(negative ? -whole : whole);
  double value = overflow ? big : static_cast<double>(whole);
  // The digits were gathered as if there were no point, so "-12.50" arrives as 1250 with 2
  // fraction digits and becomes 12.5 before the sign is applied.
  if (fraction_digits > 0) {
    static constexpr double kPowers[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    value /= fraction_digits < 16 ? kPowers[fraction_digits] : std::pow(10.0, fraction_digits);
  }
  // A negative zero reads as plain zero.
  if (negative && value != 0) value = -value;
  return Number(value);
}

bool decode_logical(std::string_view bytes) {
  if (bytes.empty()) return false;
  const char c = bytes[0];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

Date decode_date(std::string_view bytes) {
  if (bytes.size() < 8) return Date{};
  // Blanks need no test of their own: each counts as -16, which makes the year -17776, and
  // valid_date refuses it.
  auto d = [&](size_t k) { return static_cast<int>(static_cast<unsigned char>(bytes[k])) - '0'; };
  const int year = d(0) * 1000 + d(1) * 100 + d(2) * 10 + d(3);
  const int month = d(4) * 10 + d(5);
  const int day = d(6) * 10 + d(7);
  if (!valid_date(year, month, day)) return Date{};
  return Date{julian_day(year, month, day)};
}

}  // namespace vx::dbfntx
