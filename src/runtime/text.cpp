// Texts, the "+" and "-" operators and the comparisons.
#include "runtime/text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "runtime/error.h"
#include "runtime/settings.h"

namespace vx {
namespace {

// Does not return, which lets join and minus end in a call to it without a return statement.
[[noreturn]] void fail(int code, const char* operation, std::source_location at) {
  raise_fatal(argument_error(code, operation), at);
}

// Unwraps a text argument; any other kind raises the error under the code and name the calling
// operation passes in.
const std::string& text_of(const Value& v, int code, const char* operation,
                           std::source_location at) {
  if (!v.is_text()) fail(code, operation, at);
  return v.text();
}

int64_t count_of(const Value& v, int code, const char* operation, std::source_location at) {
  if (!v.is_number()) fail(code, operation, at);
  return to_count(v.number());
}

bool is_white(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_letter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// Byte order of the first n characters of each, as unsigned bytes.
int compare_bytes(std::string_view a, std::string_view b, size_t n) {
  // The indexing is unchecked, so n must not exceed either size; both callers pass the smaller
  // one.
  for (size_t i = 0; i < n; ++i) {
    // Plain char may be signed, and byte 0xE9 would then be negative and sort before "A".
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// The whole texts: the shorter of two texts that agree so far comes first.
int compare_full(std::string_view a, std::string_view b) {
  const int r = compare_bytes(a, b, std::min(a.size(), b.size()));
  if (r != 0) return r;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Returns a view into the caller's characters, not a copy, so the result must not outlive the text
// it was cut from.
std::string_view without_trailing_blanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The order behind "=", "<" and ">". With exact comparison off the right text decides how many
// characters count: a left text that begins with the right one equals it.
int compare_loose(std::string_view a, std::string_view b) {
  // Only spaces are cut: "AB  " equals "AB", but a trailing tab still counts as a difference.
  if (settings().exact) return compare_full(without_trailing_blanks(a), without_trailing_blanks(b));
  const int r = compare_bytes(a, b, std::min(a.size(), b.size()));
  if (r != 0) return r;
  // The sides are not interchangeable: "AB" against "ABC" gives -1, while "ABC" against "AB" gives
  // 0. Swapping the operands is therefore not the same as reversing the sign.
  return a.size() < b.size() ? -1 : 0;
}

// Three-way order of two present values of one kind; a mix of kinds is the operator's error.
int order(const Value& a, const Value& b, bool whole_texts, int code, const char* operation,
          std::source_location at) {
  // Has to come first, because the switch looks at the kind of `a` alone and then reads both
  // values as that kind.
  if (a.kind() != b.kind()) fail(code, operation, at);
  switch (a.kind()) {
    case Value::Kind::kText:
      // Only "==" asks for whole texts; the other comparisons go through compare_loose and so
      // follow settings().exact.
      return whole_texts ? compare_full(a.text(), b.text()) : compare_loose(a.text(), b.text());
    case Value::Kind::kNumber:
      return compare(a.number(), b.number());
    case Value::Kind::kDate:
      return a.date() < b.date() ? -1 : a.date() > b.date() ? 1 : 0;
    case Value::Kind::kLogical:
      return static_cast<int>(a.logical()) - static_cast<int>(b.logical());
    // The comparison operators settle absent values before calling, so this case only completes
    // the switch.
    case Value::Kind::kAbsent:
      break;
  }
  return 0;
}

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// a + b, exact while the sum fits 64 bits.
Number add(const Number& a, const Number& b) {
  if (a.is_integer() && b.is_integer()) {
    const int64_t x = a.integer();
    const int64_t y = b.integer();
    // The limit is moved to the other side so that the test itself cannot overflow: kMax - y fits
    // for positive y, kMin - y for the rest. With x = kMax and y = 1 the test fails and the sum is
    // made in double precision.
    if ((y > 0 && x <= kMax - y) || (y <= 0 && x >= kMin - y)) return x + y;
  }
  return a.as_double() + b.as_double();
}

Number subtract(const Number& a, const Number& b) {
  if (a.is_integer() && b.is_integer()) {
    const int64_t x = a.integer();
    const int64_t y = b.integer();
    // Each sign of y has its own limit, because negating y to reuse add would overflow for kMin.
    // With x = -1 and y = kMin, kMax + y is -1, the test holds and the exact result is kMax.
    if ((y >= 0 && x >= kMin + y) || (y < 0 && x <= kMax + y)) return x - y;
  }
  return a.as_double() - b.as_double();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Texts

int64_t LEN(const Value& v, std::source_location at) {
  return static_cast<int64_t>(text_of(v, 1111, "LEN", at).size());
}

std::string LEFT(const Value& text, const Value& n, std::source_location at) {
  const std::string& s = text_of(text, 1124, "LEFT", at);
  const int64_t count = count_of(n, 1124, "LEFT", at);
  if (count <= 0) return {};
  // The count is positive here, so the cast to unsigned keeps its value.
  return s.substr(0,
                  static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(count), s.size())));
}

std::string RIGHT(const Value& text, const Value& n) {
  if (!text.is_text() || !n.is_number()) return {};
  const std::string& s = text.text();
  const int64_t count = to_count(n.number());
  if (count <= 0) return {};
  // Must be ruled out before the subtraction below, which would wrap around for a count beyond the
  // size.
  if (static_cast<uint64_t>(count) >= s.size()) return s;
  return s.substr(s.size() - static_cast<size_t>(count));
}

std::string SUBSTR(const Value& text, const Value& start, const Value& count,
                   std::source_location at) {
  const std::string& s = text_of(text, 1110, "SUBSTR", at);
  int64_t from = count_of(start, 1110, "SUBSTR", at);
  // Checked ahead of the early returns, so a count of the wrong kind raises even when the start
  // lies beyond the end.
  if (!count.is_absent() && !count.is_number()) fail(1110, "SUBSTR", at);
  const auto length = static_cast<int64_t>(s.size());
  // In "HELLO" a start of -3 becomes 5 - 3 + 1 = 3 and gives "LLO"; -9 would become -3 and is held
  // at 1.
  if (from < 0) from = std::max<int64_t>(length + from + 1, 1);  // -1 is the last character
  if (from == 0) from = 1;
  if (from > length) return {};
  // At least 1, since `from` now lies within 1 to length. Limiting the count to it keeps a huge
  // count from reaching past the end.
  const int64_t rest = length - from + 1;
  int64_t take = rest;
  if (!count.is_absent()) {
    take = to_count(count.number());
    if (take <= 0) return {};
    take = std::min(take, rest);
  }
  return s.substr(static_cast<size_t>(from - 1), static_cast<size_t>(take));
}

std::string SPACE(const Value& n, std::source_location at) {
  const int64_t count = count_of(n, 1105, "SPACE", at);
  // Tested before anything is allocated: 16777216 blanks are still made, one more is the argument
  // error.
  if (count > kMaxTextLength) fail(1105, "SPACE", at);
  if (count <= 0) return {};
  return std::string(static_cast<size_t>(count), ' ');
}

std::string TRIM(const Value& v, std::source_location at) {
  return std::string(without_trailing_blanks(text_of(v, 1100, "TRIM", at)));
}

std::string LTRIM(const Value& v, std::source_location at) {
  const std::string& s = text_of(v, 1101, "LTRIM", at);
  size_t i = 0;
  while (i < s.size() && is_white(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

std::string UPPER(const Value& v, std::source_location at) {
  // Changes a copy, leaving the argument as it was. The explicit a-z range keeps the result
  // independent of the locale.
  std::string s = text_of(v, 1102, "UPPER", at);
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::string LOWER(const Value& v, std::source_location at) {
  std::string s = text_of(v, 1103, "LOWER", at);
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool ISALPHA(const Value& v) {
  // The test for an empty text must stay ahead of the access to the first character.
  return v.is_text() && !v.text().empty() && is_letter(static_cast<unsigned char>(v.text()[0]));
}

bool ISDIGIT(const Value& v) {
  return v.is_text() && !v.text().empty() && is_digit(static_cast<unsigned char>(v.text()[0]));
}

bool EMPTY(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::kAbsent:
      return true;
    case Value::Kind::kText:
      // A text of length 0 never enters the loop and so counts as empty too.
      for (char c : v.text()) {
        if (!is_white(static_cast<unsigned char>(c))) return false;
      }
      return true;
    case Value::Kind::kNumber:
      return v.number() == Number(0);
    case Value::Kind::kDate:
      return v.date().empty();
    case Value::Kind::kLogical:
      return !v.logical();
  }
  return false;
}

// std::string::find compares at every start position in turn, so a failed partial match never
// hides an occurrence that begins inside it.
int64_t AT(const Value& sought, const Value& text, std::source_location at) {
  const std::string& needle = text_of(sought, 1108, "AT", at);
  const std::string& s = text_of(text, 1108, "AT", at);
  // Without this, find would report an empty text at position 0 and the result would be 1. Both
  // kinds are checked first, so a wrong one raises even here.
  if (needle.empty()) return 0;
  const size_t pos = s.find(needle);
  // find counts from 0 and the result from 1: "lo" in "hello" is found at 3 and returned as 4.
  return pos == std::string::npos ? 0 : static_cast<int64_t>(pos) + 1;
}

int64_t RAT(const Value& sought, const Value& text) {
  if (!sought.is_text() || !text.is_text() || sought.text().empty()) return 0;
  // Searches from the end, and overlapping matches count: "aa" in "aaa" gives 2.
  const size_t pos = text.text().rfind(sought.text());
  return pos == std::string::npos ? 0 : static_cast<int64_t>(pos) + 1;
}

bool contains(const Value& sought, const Value& text, std::source_location at) {
  const std::string& needle = text_of(sought, 1109, "$", at);
  const std::string& s = text_of(text, 1109, "$", at);
  return !needle.empty() && s.find(needle) != std::string::npos;
}

std::string STRTRAN(const Value& text, const Value& sought, const Value& replacement,
                    std::source_location at) {
  const std::string& s = text_of(text, 1126, "STRTRAN", at);
  const std::string& needle = text_of(sought, 1126, "STRTRAN", at);
  const std::string& with = text_of(replacement, 1126, "STRTRAN", at);
  // An empty `sought` would match at every position without moving `from` on, and the loop would
  // not end.
  if (needle.empty() || needle.size() > s.size()) return s;
  std::string out;
  size_t from = 0;
  // The search resumes in the original text behind the last match, so replacements are not
  // searched again. Replacing "aa" by "b" in "aaa" gives "ba".
  for (size_t pos = s.find(needle); pos != std::string::npos; pos = s.find(needle, from)) {
    out.append(s, from, pos - from);
    out += with;
    from = pos + needle.size();
  }
  // Adds what follows the last match, or the whole text when nothing matched.
  out.append(s, from, std::string::npos);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Operators

Value join(const Value& a, const Value& b, std::source_location at) {
  if (a.is_text() && b.is_text()) return a.text() + b.text();
  if (a.is_number() && b.is_number()) return add(a.number(), b.number());
  fail(1081, "+", at);
}

Value minus(const Value& a, const Value& b, std::source_location at) {
  if (a.is_number() && b.is_number()) return subtract(a.number(), b.number());
  fail(1082, "-", at);
}

bool exact_equal(const Value& a, const Value& b, std::source_location at) {
  if (a.is_absent() || b.is_absent()) return a.is_absent() && b.is_absent();
  return order(a, b, true, 1070, "==", at) == 0;
}

bool equal(const Value& a, const Value& b, std::source_location at) {
  if (a.is_absent() || b.is_absent()) return a.is_absent() && b.is_absent();
  return order(a, b, false, 1071, "=", at) == 0;
}

bool not_equal(const Value& a, const Value& b, std::source_location at) {
  // Repeats the comparison instead of negating equal, so that a mix of kinds is reported as 1072
  // "<>" and not as 1071 "=".
  if (a.is_absent() || b.is_absent()) return a.is_absent() != b.is_absent();
  return order(a, b, false, 1072, "<>", at) != 0;
}

bool less(const Value& a, const Value& b, std::source_location at) {
  if (a.is_absent() || b.is_absent()) return false;
  return order(a, b, false, 1073, "<", at) < 0;
}

bool greater(const Value& a, const Value& b, std::source_location at) {
  if (a.is_absent() || b.is_absent()) return false;
  // Not replaceable by less with the operands swapped: with exact comparison off, "AB" is less
  // than "ABC", yet "ABC" is not greater than "AB".
  return order(a, b, false, 1075, ">", at) > 0;
}

}  // namespace vx
