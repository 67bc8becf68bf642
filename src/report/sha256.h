// SHA-256, for recording what a file held: an undo list removes a copy only while its bytes are
// those it wrote.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vx::report {

class Sha256 {
 public:
  Sha256();
  void add(std::string_view bytes);
  // The digest of everything added; the object is spent afterwards.
  std::array<uint8_t, 32> digest();
  // The digest in lower-case hex (64 digits); the object is spent afterwards.
  std::string hex_digest();

 private:
  void block(const uint8_t* p);
  std::array<uint32_t, 8> state_;
  uint8_t pending_[64];
  size_t pending_size_ = 0;
  uint64_t total_ = 0;
};

// The digest of the bytes in lower-case hex (64 digits).
std::string sha256_hex(std::string_view bytes);

}  // namespace vx::report
