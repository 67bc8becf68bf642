#include "report/utf8.h"

#include "report/hex.h"

namespace vx::report {
namespace {

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Lower-case digits are refused because append_byte writes upper case only, so the text \xe9 is no
// escape and stays as it is.
bool upper_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

void append_byte(std::string& out, unsigned char b) {
  out += "\\x";
  append_hex(out, b);
}

// Whether the backslash at `at` would read back as the escape \xHH.
bool reads_as_escape(std::string_view text, size_t at) {
  return at + 3 < text.size() && text[at + 1] == 'x' && upper_hex(text[at + 2]) &&
         upper_hex(text[at + 3]);
}

// The marks and overrides that turn the text after them around on a screen (U+061C, U+200E,
// U+200F, U+202A to U+202E, U+2066 to U+2069): a name holding one could show as another name.
bool direction_control(std::string_view ch) {
  if (ch == "\xD8\x9C") return true;
  if (ch.size() != 3 || ch[0] != '\xE2') return false;
  const auto b1 = static_cast<unsigned char>(ch[1]);
  const auto b2 = static_cast<unsigned char>(ch[2]);
  return (b1 == 0x80 && (b2 == 0x8E || b2 == 0x8F || (b2 >= 0xAA && b2 <= 0xAE))) ||
         (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9);
}

std::string escaped(std::string_view bytes, bool controls, Backslash backslash) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[at]);
    const size_t length = utf8_length(bytes.substr(at));
    const bool control =
        b < 0x20 || b == 0x7F ||
        (length == 2 && b == 0xC2 && static_cast<unsigned char>(bytes[at + 1]) < 0xA0) ||
        (length > 1 && direction_control(bytes.substr(at, length)));
    if (length == 0 || (controls && control)) {
      // A C1 control is two bytes, each shown; an invalid byte is one.
      const size_t shown = length == 0 ? 1 : length;
      for (size_t k = 0; k < shown; ++k)
        append_byte(out, static_cast<unsigned char>(bytes[at + k]));
      at += shown;
    } else if (b == '\\' && backslash == Backslash::kGuarded && reads_as_escape(bytes, at)) {
      append_byte(out, b);
      ++at;
    } else {
      out.append(bytes.substr(at, length));
      at += length;
    }
  }
  return out;
}

}  // namespace

size_t utf8_length(std::string_view text) {
  if (text.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return 1;
  size_t length = 0;
  // The smallest and largest second byte each lead byte allows (no overlong form, no surrogate,
  // nothing past U+10FFFF).
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    // E0 80 80 would be an overlong form and ED A0 80 a surrogate, so the second byte's range is
    // narrowed.
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Checked before any later byte is read, so a sequence cut short stays in bounds.
  if (text.size() < length) return 0;
  const auto b1 = static_cast<unsigned char>(text[1]);
  if (b1 < low || b1 > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (!continuation(static_cast<unsigned char>(text[k]))) return 0;
  }
  return length;
}

std::string utf8_text(std::string_view bytes, Backslash backslash) {
  return escaped(bytes, false, backslash);
}

std::string visible_text(std::string_view bytes) {
  return escaped(bytes, true, Backslash::kGuarded);
}

}  // namespace vx::report
