// Numbers read from texts (VAL) and written as texts (STR).
#include "runtime/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "runtime/error.h"

namespace vx {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Divides by 10^places. Up to 22 places the power is exact and this is one correctly rounded
// division; beyond, the steps keep tiny results from becoming 0 through an infinite divisor.
double shift_right(double value, int64_t places) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  while (places > 0 && value != 0) {
    const int64_t step = std::min<int64_t>(places, 22);
    value /= kPowers[step];
    places -= step;
  }
  return value;
}

std::string stars(int64_t width) {
  return std::string(static_cast<size_t>(width), '*');
}

// A whole number held exactly: its digits as they are, the decimals as zeros.
std::string write_integer(int64_t value, int64_t width, int64_t decimals, int64_t places) {
  const bool negative = value < 0;
  const uint64_t magnitude =
      negative ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  const std::string digits = std::to_string(magnitude);
  const auto count = static_cast<int64_t>(digits.size());
  if (count > places || (negative && count == places)) return stars(width);
  std::string out(static_cast<size_t>(width), ' ');
  const int64_t first = places - count;
  out.replace(static_cast<size_t>(first), digits.size(), digits);
  if (negative) out[static_cast<size_t>(first - 1)] = '-';
  if (decimals > 0) {
    out[static_cast<size_t>(places)] = '.';
    out.replace(static_cast<size_t>(places + 1), static_cast<size_t>(decimals),
                static_cast<size_t>(decimals), '0');
  }
  return out;
}

// The digits of a double's fraction, one at a time, each from the remaining fraction times ten
// in double precision. A fraction a hair below 1 can make ten; it stays a run of 9s.
class FractionDigits {
 public:
  explicit FractionDigits(double fraction) : fraction_(fraction) {}
  int next() {
    const double scaled = fraction_ * 10;
    const double digit = std::min(std::floor(scaled), 9.0);
    fraction_ = scaled - digit;
    return static_cast<int>(digit);
  }

 private:
  double fraction_;
};

// Digits shown up to this many significant places take part in the "4 counts as 5" rule.
constexpr int64_t kSignificantPlaces = 16;

std::string write_double(double value, int64_t width, int64_t decimals, int64_t places) {
  if (!std::isfinite(value)) return stars(width);
  const bool negative = std::signbit(value);
  double whole = 0;
  const double fraction = std::modf(std::fabs(value), &whole);

  // The whole part is an integer in double precision and is written exactly (at most 309 digits).
  char buffer[400];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, whole, std::chars_format::fixed, 0);
  const std::string_view whole_digits(buffer, static_cast<size_t>(written.ptr - buffer));
  const auto whole_count = static_cast<int64_t>(whole_digits.size());
  if (whole_count > places) return stars(width);

  std::string out(static_cast<size_t>(width), ' ');
  out.replace(static_cast<size_t>(places - whole_count), whole_digits.size(), whole_digits);
  // Digit places from the first non-zero digit written through the last decimal place.
  int64_t significant = whole == 0 ? 0 : whole_count;
  FractionDigits digits(fraction);
  if (decimals > 0) {
    out[static_cast<size_t>(places)] = '.';
    for (int64_t i = 0; i < decimals; ++i) {
      const int digit = digits.next();
      out[static_cast<size_t>(places + 1 + i)] = static_cast<char>('0' + digit);
      if (significant > 0 || digit != 0) ++significant;
    }
  }

  // The rounding digit. A 4 counts as 5 when the digits behind it, through the 16th significant
  // place, are 9s and the 17th is at least 2: so a value stored a few units in the last place
  // below a half (1.005 is 1.00499999999999989...) rounds as the decimal it was written as.
  const int rounding = digits.next();
  bool round_up = rounding >= 5;
  if (rounding == 4 && significant > 0 && significant < kSignificantPlaces) {
    round_up = true;
    const int64_t further = kSignificantPlaces - significant;
    for (int64_t i = 1; i <= further && round_up; ++i) {
      const int digit = digits.next();
      round_up = i < further ? digit == 9 : digit >= 2;
    }
  }
  if (round_up) {
    int64_t i = width - 1;
    for (;; --i) {
      if (i < 0) return stars(width);  // the carry ran off the left end
      char& c = out[static_cast<size_t>(i)];
      if (c == '.') continue;
      if (c == '9') {
        c = '0';
        continue;
      }
      c = c == ' ' ? '1' : static_cast<char>(c + 1);
      break;
    }
  }

  if (negative) {
    const size_t first = out.find_first_of("123456789");
    if (first != std::string::npos) {  // a value that shows only zeros has no sign
      // Before the first digit, or before the "0." of a value below 1.
      const int64_t sign =
          static_cast<int64_t>(first) < places ? static_cast<int64_t>(first) - 1 : places - 2;
      if (sign < 0) return stars(width);
      out[static_cast<size_t>(sign)] = '-';
    }
  }
  return out;
}

}  // namespace

int64_t to_count(const Number& n) {
  if (n.is_integer()) return n.integer();
  const double d = std::trunc(n.as_double());
  if (std::isnan(d)) return 0;
  // 2^63 is exact in double; anything at or beyond it saturates.
  if (d >= 9223372036854775808.0) return kMax;
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

Number scan_number(std::string_view s, NumberSource source, int decimals) {
  const bool field = source == NumberSource::kField;
  size_t i = 0;
  while (i < s.size() && is_white(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';

  int64_t exact = 0;
  double inexact = 0;  // the digits read, once they no longer fit 64 bits
  bool overflow = false;
  bool point = false;
  int64_t places = 0;
  for (; i < s.size(); ++i) {
    if (s[i] == '.' && !point) {
      point = true;
      continue;
    }
    if (!is_digit(s[i])) break;
    const int digit = s[i] - '0';
    if (!overflow && exact <= (kMax - digit) / 10) {
      exact = exact * 10 + digit;
    } else if (!overflow) {
      overflow = true;
      inexact = static_cast<double>(exact) * 10 + digit;
    } else if (!field && point && inexact >= 1e300) {
      continue;  // a decimal this far below the leading digits cannot change the double
    } else {
      inexact = inexact * 10 + digit;
    }
    if (point) ++places;
  }

  if (!point && !overflow && !(field && decimals > 0)) return negative ? -exact : exact;
  const double digits = overflow ? inexact : static_cast<double>(exact);
  if (!field) {
    const double result = shift_right(digits, places);
    return negative ? -result : result;
  }
  double value = digits;
  if (places > 0) {
    static constexpr double kPowers[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    value /= places < 16 ? kPowers[places] : std::pow(10.0, static_cast<double>(places));
  }
  return negative && value != 0 ? -value : value;
}

Number VAL(const Value& v, std::source_location at) {
  if (!v.is_text()) raise_fatal(argument_error(1098, "VAL"), at);
  return scan_number(v.text(), NumberSource::kText);
}

std::string STR(const Value& n, const Value& w, const Value& d, std::source_location at) {
  if (!n.is_number() || !(w.is_absent() || w.is_number()) || !(d.is_absent() || d.is_number())) {
    raise_fatal(argument_error(1099, "STR"), at);
  }
  const Number& number = n.number();
  int64_t width = 0;
  if (w.is_absent()) {
    const bool wide = number > Number(int64_t{9999999999}) || number < Number(-999999999);
    width = wide ? 20 : 10;
  } else {
    width = to_count(w.number());
    if (width < 1) width = 10;
    if (width > kMaxTextLength) raise_fatal(argument_error(1099, "STR"), at);
  }
  int64_t decimals = d.is_absent() ? 0 : to_count(d.number());
  if (decimals < 0 || width == 1) decimals = 0;

  // Whole places, left of the point when there are decimals. Every number shows at least one
  // whole digit, so a layout without one is all asterisks.
  const int64_t places = decimals > 0 ? width - decimals - 1 : width;
  if (places < 1) return stars(width);
  return number.is_integer() ? write_integer(number.integer(), width, decimals, places)
                             : write_double(number.as_double(), width, decimals, places);
}

}  // namespace vx
