// Bytes as two hexadecimal digits each: the one spelling behind \xHH, %XX, _XX and a hash's
// digest, so that every escape of a byte reads back the same way.
#pragma once

#include <cstdint>
#include <string>

namespace vx::report {

// Which letters the digits above 9 are: escapes use capitals, a digest small letters.
enum class HexLetters { kUpper, kLower };

// Appends the byte as two digits, the high one first: 0x0A as "0A".
void append_hex(std::string& out, uint8_t byte, HexLetters letters = HexLetters::kUpper);

}  // namespace vx::report
