/*
 * Turns the text of an index's key expression into a list of terms once, then uses that list to
 * build the key bytes for one record after another. Parsing stores, per term, a field's position
 * and the functions to apply from the inside out, and refuses field kinds that cannot be combined.
 * Building relies on that refusal: the value of a number, date or logical replaces the key
 * outright, while character values are appended. Building a key changes nothing in the object, so
 * records may come in any order.
 */
#include "check/key_expression.h"

#include <cctype>
#include <cstdio>

#include "dbfntx/fields/field_decode.h"
#include "runtime/dates.h"
#include "runtime/numbers.h"
#include "runtime/text.h"

namespace vx::check {
namespace {

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// A numeric key as the writers build it: the number in the key's width with the field's
// decimals, leading blanks as "0"; a negative number's sign becomes "0" and every digit d becomes
// the byte 92 - d, so that negative keys sort before positive ones and larger ones first.
std::string numeric_key(const Number& value, uint32_t width, int decimals) {
  std::string text =
      STR(Value(value), Value(static_cast<int64_t>(width)), Value(static_cast<int64_t>(decimals)));
  size_t k = 0;
  while (k < text.size() && text[k] == ' ') text[k++] = '0';
  if (k < text.size() && text[k] == '-') {
    text[k] = '0';
    // The loop covers the whole text, so the zeros put in for blanks and sign are mirrored too. In
    // width 5, -12 goes from "  -12" to "00012" to ",,,+*" and -5 ends as ",,,,'". The first sorts
    // lower, and both sort below "00000" because a comma comes before "0".
    for (char& c : text) {
      if (c >= '0' && c <= '9') c = static_cast<char>(92 - c);
    }
  }
  return text;
}

}  // namespace

std::optional<KeyExpression> KeyExpression::parse(std::string_view text,
                                                  const dbfntx::DbfLayout& layout,
                                                  uint32_t key_length) {
  KeyExpression expr;
  expr.layout_ = layout;
  expr.key_length_ = key_length;
  // Upper-casing lets function names match in either case. The views taken below point into this
  // string, so it must outlive the loop.
  const std::string upper = upper_ascii(text);
  std::string_view rest = upper;
  for (;;) {
    // One term: functions opening around a field name, then as many closing brackets.
    Term term;
    std::vector<Apply> outer_first;
    std::string_view name;
    int open = 0;
    for (;;) {
      rest = trim_blanks(rest);
      size_t n = 0;
      while (n < rest.size() && is_name_char(rest[n])) ++n;
      // An empty expression, a trailing "+" and empty brackets all end here, since a term needs a
      // name.
      if (n == 0) return std::nullopt;
      name = rest.substr(0, n);
      rest.remove_prefix(n);
      rest = trim_blanks(rest);
      if (rest.empty() || rest.front() != '(') break;
      rest.remove_prefix(1);
      ++open;
      if (name == "UPPER") {
        outer_first.push_back(Apply::kUpper);
      } else if (name == "TRIM" || name == "RTRIM") {
        outer_first.push_back(Apply::kTrim);
      } else if (name == "LTRIM") {
        outer_first.push_back(Apply::kLeftTrim);
      } else if (name == "ALLTRIM") {
        outer_first.push_back(Apply::kTrim);
        outer_first.push_back(Apply::kLeftTrim);
      } else {
        return std::nullopt;
      }
    }
    for (; open > 0; --open) {
      rest = trim_blanks(rest);
      if (rest.empty() || rest.front() != ')') return std::nullopt;
      rest.remove_prefix(1);
    }
    const dbfntx::FieldDesc* field = nullptr;
    for (const auto& f : expr.layout_.fields) {
      if (f.name == name) field = &f;
    }
    if (field == nullptr) return std::nullopt;
    // The position is kept rather than the pointer, which leads into this object's own layout and
    // would not follow a copy of the expression.
    term.field = static_cast<size_t>(field - expr.layout_.fields.data());
    // Reversed because the innermost function runs first: UPPER(ALLTRIM(NAME)) was collected as
    // upper, trim, left trim and is stored as left trim, trim, upper.
    term.functions.assign(outer_first.rbegin(), outer_first.rend());
    expr.terms_.push_back(std::move(term));
    rest = trim_blanks(rest);
    if (rest.empty()) break;
    if (rest.front() != '+') return std::nullopt;
    rest.remove_prefix(1);
  }
  // Only character values take functions or join; a bare field of another kind stands alone.
  for (const Term& term : expr.terms_) {
    const char type = expr.layout_.fields[term.field].type;
    const bool character = type == 'C';
    const bool alone = expr.terms_.size() == 1 && term.functions.empty();
    const bool other_kind = type == 'N' || type == 'F' ||
                            (type == 'D' && expr.layout_.fields[term.field].length == 8) ||
                            type == 'L';
    if (!character && !(alone && other_kind)) return std::nullopt;
  }
  return expr;
}

std::string KeyExpression::key(std::string_view record) const {
  std::string key;
  char pad = ' ';
  for (const Term& term : terms_) {
    const dbfntx::FieldDesc& field = layout_.fields[term.field];
    const std::string_view bytes = dbfntx::field_bytes(field, record);
    switch (field.type) {
      case 'N':
      case 'F':
        key =
            numeric_key(dbfntx::decode_numeric(bytes, field.decimals), key_length_, field.decimals);
        break;
      case 'D': {
        const DateParts parts = split_date(dbfntx::decode_date(bytes));
        if (parts.year == 0 && parts.month == 0) {
          key = "        ";
        } else {
          char text[16];
          std::snprintf(text, sizeof text, "%04d%02d%02d", parts.year, parts.month, parts.day);
          key = text;
        }
        pad = '\0';
        break;
      }
      case 'L':
        key = dbfntx::decode_logical(bytes) ? "T" : "F";
        pad = '\0';
        break;
      default: {
        std::string value(bytes);
        for (Apply apply : term.functions) {
          switch (apply) {
            case Apply::kUpper:
              value = UPPER(Value(value));
              break;
            case Apply::kTrim:
              value = TRIM(Value(value));
              break;
            case Apply::kLeftTrim:
              value = LTRIM(Value(value));
              break;
          }
        }
        // Trimming a term moves the next one left: TRIM(A)+B over "AB  " and "CD" gives "ABCD",
        // with padding only at the very end.
        key += value;
        break;
      }
    }
  }
  // Cuts a long key or fills a short one; a logical in a key of three bytes becomes "T" and two
  // zero bytes.
  key.resize(key_length_, pad);
  return key;
}

}  // namespace vx::check
