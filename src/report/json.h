// JSON text for the reports that scripts read.
#pragma once

#include <string>
#include <string_view>

#include "report/utf8.h"

namespace vx::report {

// A JSON string that any strict reader takes, whatever the bytes: they are made valid UTF-8 first
// (utf8_text: a byte outside a valid sequence as the text \xHH, which JSON spells "\\xHH"), then
// quotes, backslashes and control characters are escaped, and U+2028 and U+2029 too, which
// JavaScript takes for line ends. A table's text is decoded (decode_text) before it comes here.
std::string json_string(std::string_view text, Backslash backslash = Backslash::kGuarded);

}  // namespace vx::report
