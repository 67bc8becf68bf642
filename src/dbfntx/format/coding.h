// The one home of the byte encodings of tables and indexes: little-endian words of 16 and 32
// bits, read from and written to raw bytes. The readers, the test-data writer and the tests all
// use these.
#pragma once

#include <cstdint>

namespace vx::dbfntx {

inline uint32_t decode_fixed16(const void* at) {
  const auto* p = static_cast<const unsigned char*>(at);
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
}

inline uint32_t decode_fixed32(const void* at) {
  const auto* p = static_cast<const unsigned char*>(at);
  return decode_fixed16(p) | (decode_fixed16(p + 2) << 16);
}

// Writes the low 16 bits of `value`.
inline void encode_fixed16(void* at, uint32_t value) {
  auto* p = static_cast<unsigned char*>(at);
  p[0] = static_cast<unsigned char>(value & 0xFF);
  p[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

inline void encode_fixed32(void* at, uint32_t value) {
  auto* p = static_cast<unsigned char*>(at);
  encode_fixed16(p, value & 0xFFFF);
  encode_fixed16(p + 2, value >> 16);
}

}  // namespace vx::dbfntx
