// Where a file's structure says it ends (cut_off), on the pictures of tests/data/imaging.
#include <gtest/gtest.h>

#include <string>

#include "imaging/common.h"
#include "test_support.h"

namespace vx::imaging {
namespace {

using namespace std::string_literals;

std::string fixture(const std::string& name) {
  return vx::testing::read_file(std::string(VX_FIXTURES_DIR) + "/imaging/" + name);
}

// Whole, each picture is not cut off; cut at any byte, it is: in a header, a table, a chunk, a
// block, a directory, its pixel data or just before its end marker. A BMP's last row may lack its
// padding (some writers leave it off).
TEST(CutOff, EveryPrefixOfEachFormat) {
  const struct {
    const char* name;
    size_t padding;  // bytes at the end that may be missing
  } cases[] = {
      {"photo.jpg", 0}, {"rotated.jpg", 0}, {"photo.png", 0}, {"alpha.png", 0},
      {"photo.gif", 0}, {"anim.gif", 0},    {"alpha.gif", 0}, {"bmp24.bmp", 1},
      {"bmp8.bmp", 0},  {"photo.webp", 0},  {"photo.tif", 0},
  };
  for (const auto& c : cases) {
    const std::string whole = fixture(c.name);
    const Format format = sniff(whole);
    ASSERT_FALSE(whole.empty()) << c.name;
    EXPECT_FALSE(cut_off(format, whole)) << c.name;
    int wrong = 0;
    // From the shortest prefix sniffed as the format.
    for (size_t length = whole.size() - c.padding - 1; length >= 2 && wrong < 5; --length) {
      const std::string_view prefix = std::string_view(whole).substr(0, length);
      if (sniff(prefix) != format) break;
      if (!cut_off(format, prefix)) {
        ADD_FAILURE() << c.name << " cut at " << length << " is not called cut off";
        ++wrong;
      }
    }
    for (size_t missing = 1; missing <= c.padding; ++missing) {
      EXPECT_FALSE(cut_off(format, whole.substr(0, whole.size() - missing))) << c.name;
    }
  }
}

// Bytes after the end are not the picture's: a trailer some cameras add, padding.
TEST(CutOff, BytesAfterTheEndAreAllowed) {
  for (const char* name : {"photo.jpg", "photo.png", "photo.gif", "bmp8.bmp", "photo.tif"}) {
    const std::string whole = fixture(name);
    EXPECT_FALSE(cut_off(sniff(whole), whole + "trailer\0\xFF\xFF"s)) << name;
  }
}

// A structure broken otherwise than by its end is the decoder's to judge: not cut off.
TEST(CutOff, BrokenIsNotCutOff) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"JPEG: no marker after the start", "\xFF\xD8"s + "xyz"},
      {"JPEG: a marker of no kind", "\xFF\xD8\xFF\x00\xFF\xFF"s},
      {"JPEG: a segment length under 2", "\xFF\xD8\xFF\xE0\x00\x01"s},
      {"PNG: a chunk length past 2^31",
       "\x89PNG\r\n\x1A\n\xFF\xFF\xFF\xFFIHDR"s + std::string(8, 0)},
      {"GIF: a block of no known kind", "GIF89a\x01\0\x01\0\0\0\0x"s},
      {"TIFF: a directory inside the header", "II*\0\x04\0\0\0"s},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(cut_off(sniff(c.bytes), c.bytes)) << c.name;
  }
}

}  // namespace
}  // namespace vx::imaging
