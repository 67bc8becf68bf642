/*
 * Writes text as a quoted JSON string in one pass over the bytes that utf8_text has made valid, so
 * multi-byte characters can be copied through unchanged, byte by byte.
 */
#include "report/json.h"

#include <cstdio>

namespace vx::report {

std::string json_string(std::string_view text, Backslash backslash) {
  const std::string valid = utf8_text(text, backslash);
  std::string out = "\"";
  out.reserve(valid.size() + 2);
  for (size_t at = 0; at < valid.size(); ++at) {
    const char c = valid[at];
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (b < 0x20 || b == 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\u%04x", b);
          out += hex;
        } else if (valid.compare(at, 3, "\xE2\x80\xA8") == 0 ||
                   valid.compare(at, 3, "\xE2\x80\xA9") == 0) {
          // U+2028 LINE SEPARATOR, U+2029 PARAGRAPH SEPARATOR.
          out += valid[at + 2] == '\xA8' ? "\\u2028" : "\\u2029";
          // The separator is three bytes long: two are skipped here and the loop's own step passes
          // the third.
          at += 2;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

}  // namespace vx::report
