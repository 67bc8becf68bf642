/*
 * Turns supplier number texts into table slots and catalogue values into words for the report. The
 * text functions index an array by the enumerator's value, so reordering an enumeration without
 * its array would mislabel results.
 */
#include "pictures/catalogue/item.h"

namespace vx::pictures {

int supplier_slot(std::string_view name) {
  const bool negative = name.starts_with('-');
  const std::string_view digits = name.substr(negative ? 1 : 0);
  // Four characters at most, sign included, keep the value within -999 to 9999, so the arithmetic
  // below cannot overflow.
  if (digits.empty() || digits.size() > 4 || name.size() > 4) return -1;
  if (digits.size() > 1 && digits[0] == '0') return -1;  // "0012" names another folder than "12"
  int value = 0;
  for (char c : digits) {
    // A second sign, as in "--5", is refused here too.
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  // "-0" would otherwise share slot 999 with "0".
  if (negative && value == 0) return -1;
  // The offset makes "-999" slot 0, "12" slot 1011 and "9999" slot 10998, leaving -1 free to mean
  // no slot.
  return (negative ? -value : value) + 999;
}

const char* outcome_text(Outcome outcome) {
  static constexpr const char* kTexts[] = {"found", "blank reference",
                                           "supplier number too wide for four columns",
                                           "no supplier folder", "no file"};
  return kTexts[static_cast<size_t>(outcome)];
}

const char* fix_text(FixKind kind) {
  static constexpr const char* kTexts[] = {"left for a person", "rename", "copy", "convert"};
  return kTexts[static_cast<size_t>(kind)];
}

const char* near_miss_text(NearMiss near_miss) {
  static constexpr const char* kTexts[] = {"",
                                           "letter case differs",
                                           "another extension",
                                           "doubled extension",
                                           "blanks in the name",
                                           "hidden file",
                                           "a folder of that name",
                                           "not a plain file",
                                           "in another supplier's folder"};
  return kTexts[static_cast<size_t>(near_miss)];
}

std::string counted(uint64_t n, const std::string& thing) {
  // Zero takes the plural: "0 items".
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

}  // namespace vx::pictures
