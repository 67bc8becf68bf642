// Numbers read from texts and table fields, and written as texts.
//
// VAL and STR keep the runtime's names; a value of the wrong kind is their argument error
// (subsystem "BASE", Quit only), reported at `at`, the caller's line.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "runtime/value.h"

namespace vx {

// The longest text that SPACE and STR will make; a longer request is their argument error rather
// than an allocation that brings the process down.
inline constexpr int64_t kMaxTextLength = int64_t{1} << 24;

// A number used as a count or a position: its whole part, cut towards zero and held within
// 64 bits; not-a-number counts as 0.
int64_t to_count(const Number& n);

// Who reads a number from text. The digits are scanned alike; three details differ:
// - kText (VAL): a whole number stays exact; beyond 22 decimals the division by the power of ten
//   goes in exact steps, and decimals far below the leading digits of a huge number are dropped;
//   "-0.0" keeps its sign.
// - kField (a numeric table field): with decimals declared the value is a double even without a
//   point; the power of ten comes from a table up to 15 places and from pow() above; a negative
//   zero reads as plain zero.
enum class NumberSource { kText, kField };

// The number at the start of `text`: optional white space, one optional sign directly before the
// digits, digits with at most one ".". No digits gives 0. A whole number is exact while it fits
// 64 bits and goes on in double precision from the digit that would overflow; a number with a
// "." is a double. `decimals` counts only for kField.
Number scan_number(std::string_view text, NumberSource source, int decimals = 0);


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

}  // namespace vx
