// SHA-256 against known digests, at the padding's bounds (55 bytes fit one block with the length,
// 56 need a second) and fed in pieces that cross block edges.
#include "report/sha256.h"

#include <gtest/gtest.h>

namespace vx::report {
namespace {

TEST(Sha256, KnownDigests) {
  const struct {
    std::string bytes;
    const char* hex;
  } kCases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(sha256_hex(c.bytes), c.hex) << c.bytes.size() << " bytes";
  }
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  const std::string whole(1000, 'a');
  for (const size_t piece : {1u, 7u, 63u, 64u, 65u}) {
    Sha256 hash;
    for (size_t at = 0; at < whole.size(); at += piece) hash.add(whole.substr(at, piece));
    std::string hex;
    for (const uint8_t b : hash.digest()) {
      static constexpr char kHex[] = "0123456789abcdef";
      hex += kHex[b >> 4];
      hex += kHex[b & 15];
    }
    EXPECT_EQ(hex, sha256_hex(whole)) << piece;
  }
}

}  // namespace
}  // namespace vx::report
