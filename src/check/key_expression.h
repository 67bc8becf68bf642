// The key an index holds for a record, worked out from the index's key expression, for the
// expressions the check can evaluate: a field name; UPPER, TRIM, RTRIM, LTRIM or ALLTRIM of a
// character field (nested freely); character terms joined with "+". Anything else (other
// functions, arithmetic, alias prefixes) is left alone: such an index is checked for structure
// and coverage only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbfntx/format/dbf_table.h"

namespace vx::check {

class KeyExpression {
 public:
  // The expression over the table's fields, keys cut or padded to `key_length` bytes; nullopt
  // when the expression is not one of the forms above or names a field the table lacks.
  static std::optional<KeyExpression> parse(std::string_view text, const dbfntx::DbfLayout& layout,
                                            uint32_t key_length);

  // The key bytes, exactly key_length of them, for a record read whole (deletion byte first),
  // as the other xBase programs build them: character keys padded with blanks; a numeric field
  // as its number written in the key's width, leading blanks as "0" and negative numbers with
  // their digits mirrored so that they sort first; a date as YYYYMMDD (blanks when empty); a
  // logical as "T" or "F".
  std::string key(std::string_view record) const;

 private:
  enum class Apply { kUpper, kTrim, kLeftTrim };
  struct Term {
    size_t field = 0;              // in layout_.fields
    std::vector<Apply> functions;  // innermost first
  };

  std::vector<Term> terms_;
  dbfntx::DbfLayout layout_;  // the fields the terms point into
  uint32_t key_length_ = 0;
};

}  // namespace vx::check
