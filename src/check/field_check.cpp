/*
 * Judges the stored bytes of one field by its type letter and words what is wrong, quoting the
 * bytes so that they can be printed. Each kind has its own test, and a type without one passes.
 */
#include "check/field_check.h"

#include <cstdio>

#include "dbfntx/fields/field_decode.h"
#include "runtime/dates.h"

namespace vx::check {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool numeric_ok(std::string_view bytes) {
  size_t k = 0;
  while (k < bytes.size() && bytes[k] == ' ') ++k;
  // A field of no bytes at all also ends here and counts as having no value.
  if (k == bytes.size()) return true;
  if (bytes[k] == '-') ++k;
  size_t digits = 0;
  bool point = false;
  for (; k < bytes.size() && bytes[k] != ' '; ++k) {
    if (is_digit(bytes[k])) {
      ++digits;
    } else if (bytes[k] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  while (k < bytes.size() && bytes[k] == ' ') ++k;
  // The scan stops at the first blank after the number, so "12 3" ends on the 3 and fails, as does
  // "- 5", which has no digit next to its sign.
  return digits > 0 && k == bytes.size();
}

bool date_ok(std::string_view bytes) {
  if (bytes.size() != 8) return false;
  if (bytes == "        ") return true;
  for (char c : bytes) {
    if (!is_digit(c)) return false;
  }
  // Digits only, so the readers' own decoding gives the calendar's verdict.
  return bytes.substr(0, 4) != "0000" && dbfntx::decode_date(bytes) != Date{};
}

bool logical_ok(std::string_view bytes) {
  if (bytes.size() != 1) return false;
  switch (bytes[0]) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
    case 'F':
    case 'f':
    case 'N':
    case 'n':
    case '?':
    case ' ':
      return true;
    default:
      return false;
  }
}

std::string field_problem(const dbfntx::FieldDesc& field, std::string_view bytes) {
  switch (field.type) {
    case 'N':
    case 'F':
      if (!numeric_ok(bytes)) return field.name + " holds " + quoted(bytes) + ", not a number";
      break;
    case 'D':
      // A date field of another length is not judged, since the date test knows only the
      // eight-digit form.
      if (field.length == 8 && !date_ok(bytes)) {
        return field.name + " holds " + quoted(bytes) + ", not a date";
      }
      break;
    case 'L':
      if (!logical_ok(bytes)) return field.name + " holds " + quoted(bytes) + ", not a logical";
      break;
    default:
      break;
  }
  return {};
}

std::string quoted(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    // Without the unsigned type, a byte such as 0xE9 could be negative where char is signed, and
    // print as more than two hex digits.
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out + "\"";
}

}  // namespace vx::check
