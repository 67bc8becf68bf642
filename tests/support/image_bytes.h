// Little-endian words in table and index file images, through the readers' own encodings: for
// tests that patch the bytes the test-data writer made.
#pragma once

#include <cstdint>
#include <string>

#include "dbfntx/format/coding.h"

namespace vx::testing {

inline uint32_t u16(const std::string& b, size_t at) {
  return dbfntx::decode_fixed16(b.data() + at);
}
inline uint32_t u32(const std::string& b, size_t at) {
  return dbfntx::decode_fixed32(b.data() + at);
}
inline void put16(std::string& b, size_t at, uint32_t v) {
  dbfntx::encode_fixed16(b.data() + at, v);
}
inline void put32(std::string& b, size_t at, uint32_t v) {
  dbfntx::encode_fixed32(b.data() + at, v);
}

}  // namespace vx::testing
