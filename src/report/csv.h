// CSV cells for the reports that spreadsheets open.
#pragma once

#include <string>
#include <string_view>

namespace vx::report {

// A CSV field (RFC 4180) that a spreadsheet shows as the text it is: made valid UTF-8 first
// (utf8_text); a cell that would start a formula (its first character one of = + - @, a tab or a
// carriage return) gets a leading apostrophe, unless it is a plain number such as "-12.5"; then
// quoted when it holds a comma, a quote or a line break, its quotes doubled. A table's text is
// decoded (decode_text) before it comes here.
std::string csv_field(std::string_view text);

// Whether a spreadsheet would take the cell for a formula: see csv_field.
bool starts_formula(std::string_view cell);

}  // namespace vx::report
