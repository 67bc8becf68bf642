/*
 * Splits a byte into its two four-bit halves, each an index into sixteen digits.
 */
#include "report/hex.h"

namespace vx::report {

void append_hex(std::string& out, uint8_t byte, HexLetters letters) {
  const char* digits = letters == HexLetters::kUpper ? "0123456789ABCDEF" : "0123456789abcdef";
  out += digits[byte >> 4];
  out += digits[byte & 15];
}

}  // namespace vx::report
