#include "report/csv.h"

#include "report/utf8.h"

namespace vx::report {
namespace {

// An optional sign, then digits with at most one decimal point among or around them: "-12.5",
// "+3", "-.5". A spreadsheet takes it for the number it is, so it needs no guard.
bool plain_number(std::string_view cell) {
  size_t at = cell[0] == '-' || cell[0] == '+' ? 1 : 0;
  bool digits = false;
  bool point = false;
  for (; at < cell.size(); ++at) {
    if (cell[at] >= '0' && cell[at] <= '9') {
      digits = true;
    } else if (cell[at] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

}  // namespace

bool starts_formula(std::string_view cell) {
  if (cell.empty()) return false;
  switch (cell[0]) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
      return !plain_number(cell);
    default:
      return false;
  }
}

std::string csv_field(std::string_view text) {
  std::string cell = utf8_text(text);
  if (starts_formula(cell)) cell.insert(0, 1, '\'');
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string out = "\"";
  for (char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace vx::report
