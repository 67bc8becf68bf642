// A byte as two hexadecimal digits: each digit's place and both letter cases, at the ends of
// the byte and where the digits turn to letters.
#include "report/hex.h"

#include <gtest/gtest.h>

namespace vx::report {
namespace {

TEST(Hex, EachByteIsTwoDigitsHighFirst) {
  const struct {
    uint8_t byte;
    const char* upper;
    const char* lower;
  } cases[] = {
      {0x00, "00", "00"}, {0x09, "09", "09"}, {0x0A, "0A", "0a"}, {0x0F, "0F", "0f"},
      {0x10, "10", "10"}, {0x90, "90", "90"}, {0xA0, "A0", "a0"}, {0x5C, "5C", "5c"},
      {0x7F, "7F", "7f"}, {0x80, "80", "80"}, {0xE9, "E9", "e9"}, {0xFF, "FF", "ff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    std::string upper = "x";
    append_hex(upper, c.byte);
    EXPECT_EQ(upper, std::string("x") + c.upper);
    std::string lower;
    append_hex(lower, c.byte, HexLetters::kLower);
    EXPECT_EQ(lower, c.lower);
  }
}

}  // namespace
}  // namespace vx::report
