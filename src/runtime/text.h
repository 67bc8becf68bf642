// The text rules: how texts are measured, cut, trimmed, searched, replaced and compared, and the
// "+" and "-" operators.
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

#include "runtime/numbers.h"
#include "runtime/value.h"

namespace vx {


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

}  // namespace vx
