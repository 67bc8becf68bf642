/*
 * Decodes the bytes of one field by its type letter, with field_value choosing the decoder. Number
 * scanning and the calendar are left to the runtime, so this code holds only the byte layout of
 * logical and date fields.
 */
#include "dbfntx/fields/field_decode.h"

#include "runtime/dates.h"
#include "runtime/numbers.h"

namespace vx::dbfntx {

Number decode_numeric(std::string_view bytes, int decimals) {
  return scan_number(bytes, NumberSource::kField, decimals);
}

bool decode_logical(std::string_view bytes) {
  if (bytes.empty()) return false;
  const char c = bytes[0];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

Date decode_date(std::string_view bytes) {
  if (bytes.size() < 8) return Date{};
  auto d = [&](size_t k) { return static_cast<int>(static_cast<unsigned char>(bytes[k])) - '0'; };
  const int year = d(0) * 1000 + d(1) * 100 + d(2) * 10 + d(3);
  const int month = d(4) * 10 + d(5);
  const int day = d(6) * 10 + d(7);
  // make_date gives the empty date when there is no such day, so "20230229" needs no check here.
  return make_date(year, month, day);
}

Value field_value(const FieldDesc& field, std::string_view record) {
  const std::string_view bytes = field_bytes(field, record);
  switch (field.type) {
    case 'N':
    case 'F':
      return Value(decode_numeric(bytes, field.decimals));
    case 'L':
      return Value(decode_logical(bytes));
    case 'D':
      // Only the 8-byte form holds digits to decode; a date field of another width is returned as
      // its bytes.
      if (field.length == 8) return Value(decode_date(bytes));
      return Value(std::string(bytes));
    default:
      // Character fields at full width; other kinds as their stored bytes.
      return Value(std::string(bytes));
  }
}

}  // namespace vx::dbfntx
