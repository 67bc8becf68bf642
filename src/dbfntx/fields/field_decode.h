// Turning the stored bytes of a table field into a value, as the other xBase programs read them.
// Numbers and dates go through the runtime's own number scanner and calendar, so that a numeric
// field and VAL read the same bytes alike.
#pragma once

#include <string_view>

#include "dbfntx/format/dbf_table.h"
#include "runtime/value.h"

namespace vx::dbfntx {

// A numeric field: leading white space, one optional sign, digits with at most one ".", and the
// first other byte ends the number ("1,234" is 1, "****" is 0, blanks are 0). With decimals the
// value is a double; without, a whole number unless the text held a "." or overflowed 64 bits.
Number decode_numeric(std::string_view bytes, int decimals);

// A logical field: true for "T", "t", "Y" and "y", false for anything else.
bool decode_logical(std::string_view bytes);

// A date field of 8 bytes YYYYMMDD; anything that is not a valid date (blanks included) is the
// empty date. Each byte counts as (byte - '0') without a digit check, as the other programs do.
Date decode_date(std::string_view bytes);

// The value of a field in a record read by DbfTable::read_record (or a blank record): character
// at full width, numeric, logical, date; other kinds as their stored bytes.
Value field_value(const FieldDesc& field, std::string_view record);

}  // namespace vx::dbfntx
