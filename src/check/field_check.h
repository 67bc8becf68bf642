// What counts as a well-formed stored field, by kind, judged by what the other xBase programs
// write (their readers are more lenient: they read a bad byte sequence as 0, the empty date or
// false, which silently loses the value).
#pragma once

#include <string>
#include <string_view>

#include "dbfntx/format/dbf_table.h"

namespace vx::check {

// Numeric (N, F): all blanks (no value), or the number right-aligned as writers store it:
// blanks, an optional "-" directly before the digits, digits with at most one "." among or
// after them, at least one digit; blanks after the number are tolerated. Bad: any other byte
// ("+", ",", "e", control bytes), a second "." or sign, blanks inside the number, and the
// run of "*" that writers store when a value did not fit the field (it reads as 0).
bool numeric_ok(std::string_view bytes);

// Date (D of 8 bytes): eight blanks (the empty date), or eight digits YYYYMMDD naming a real
// calendar day from year 1 to 9999. Bad: any non-digit (readers take ":" as the digit 10),
// "00000000", a month or day out of range, February 29 of a common year.
bool date_ok(std::string_view bytes);

// Logical (L): "T", "t", "Y", "y" (true), "F", "f", "N", "n" (false), "?" (not yet set) or a
// blank. Bad: any other byte.
bool logical_ok(std::string_view bytes);

// What is wrong with a field's bytes for its kind; empty when nothing is (character, memo and
// other kinds are not judged).
std::string field_problem(const dbfntx::FieldDesc& field, std::string_view bytes);

// The bytes in double quotes, printable ASCII as it is, a quote or backslash escaped, any other
// byte as \xNN: safe to print in a report.
std::string quoted(std::string_view bytes);

}  // namespace vx::check
