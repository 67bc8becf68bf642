// Calendar dates as day numbers, and dates written in and read from the date format.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "runtime/dates.h"
#include "runtime/error.h"
#include "runtime/settings.h"

namespace vx {
namespace {

bool is_leap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// The date format's letters, upper-cased; 0 for every other character.
char field_letter(char c) {
  const char u = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return u == 'D' || u == 'M' || u == 'Y' ? u : '\0';
}

// The last `width` digits of value, with leading zeros.
std::string last_digits(int64_t value, size_t width) {
  std::string out(width, '0');
  for (size_t i = width; i > 0 && value > 0; --i, value /= 10) {
    out[i - 1] = static_cast<char>('0' + value % 10);
  }
  return out;
}

}  // namespace

// Julian day numbers by the usual integer formulas for the Gregorian calendar, counted from
// 4801 BC so that every division is of a non-negative number.
Date make_date(int year, int month, int day) {
  if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > days_in_month(year, month)) {
    return Date{};
  }
  const int64_t a = (14 - month) / 12;
  const int64_t y = year + 4800 - a;
  const int64_t m = month + 12 * a - 3;
  return Date{day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045};
}

DateParts split_date(Date date) {
  if (date.day <= 0) return {};
  const int64_t a = date.day + 32044;
  const int64_t b = (4 * a + 3) / 146097;
  const int64_t c = a - 146097 * b / 4;
  const int64_t d = (4 * c + 3) / 1461;
  const int64_t e = c - 1461 * d / 4;
  const int64_t m = (5 * e + 2) / 153;
  DateParts parts;
  parts.day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
  parts.month = static_cast<int>(m + 3 - 12 * (m / 10));
  parts.year = static_cast<int>(100 * b + d - 4800 + m / 10);
  return parts;
}

std::string DTOC(const Value& date, std::source_location at) {
  if (!date.is_date()) raise_fatal(argument_error(1118, "DTOC"), at);
  const bool empty = date.date().empty();
  const DateParts parts = split_date(date.date());
  const std::string& format = settings().date_format;
  std::string out;
  for (size_t i = 0; i < format.size();) {
    const char letter = field_letter(format[i]);
    if (letter == '\0') {
      out += format[i++];
      continue;
    }
    size_t end = i;
    while (end < format.size() && field_letter(format[end]) == letter) ++end;
    const int value = letter == 'D' ? parts.day : letter == 'M' ? parts.month : parts.year;
    out += empty ? std::string(end - i, ' ') : last_digits(value, end - i);
    i = end;
  }
  return out;
}

Date CTOD(const Value& text, std::source_location at) {
  if (!text.is_text()) raise_fatal(argument_error(1119, "CTOD"), at);
  // Which field each group of digits fills, in the order the format names them.
  std::string order;
  for (char c : settings().date_format) {
    const char letter = field_letter(c);
    if (letter != '\0' && order.find(letter) == std::string::npos) order += letter;
  }

  std::array<int64_t, 3> groups{};
  std::array<bool, 3> has_digits{};
  size_t group = 0;
  for (char c : text.text()) {
    if (c >= '0' && c <= '9') {
      // Capped: a group this large names no date anyway, and the sum must not overflow.
      groups[group] = std::min<int64_t>(groups[group] * 10 + (c - '0'), 1000000);
      has_digits[group] = true;
    } else if (c != ' ' && has_digits[group]) {
      if (++group == groups.size()) break;
    }
  }

  int64_t day = 0;
  int64_t month = 0;
  int64_t year = -1;
  for (size_t g = 0; g < order.size() && g < groups.size(); ++g) {
    if (!has_digits[g]) return Date{};
    const int64_t value = groups[g];
    if (order[g] == 'D') day = value;
    if (order[g] == 'M') month = value;
    if (order[g] == 'Y') year = value;
  }
  if (year >= 0 && year < 100) {
    const int epoch = settings().epoch;
    year += epoch / 100 * 100;
    if (year < epoch) year += 100;
  }
  if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return Date{};
  return make_date(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
}

}  // namespace vx
