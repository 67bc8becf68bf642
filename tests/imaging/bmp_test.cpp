/*
 * Builds small BMP files in memory, byte by byte, and checks what decode and read_header make of
 * them: the size, the alpha flag, the packed pixels, or the exact reason for a refusal. A test
 * fills in a Layout, bmp() turns it and the stored rows into a file whose offsets and sizes agree,
 * and faults are then made by changing one Layout field or by patching or cutting the finished
 * bytes. Expected pixels run top row first in RGB or RGBA order with no row padding, while the
 * rows handed to bmp() are in file order and blue first for 24 and 32 bits.
 */
#include "imaging/bmp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx::imaging::bmp {
namespace {

using namespace std::string_literals;

// Low byte first, as BMP stores numbers; the casts keep just the low 8 bits, so 0x1234 becomes 34
// 12.
std::string le16(uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// The headers of a BMP as a test describes it.
struct Layout {
  uint32_t info_size = 40;
  int32_t width = 2;
  // Positive means the bottom row is stored first, negative the top row first.
  int32_t height = 2;
  uint32_t bits = 24;
  uint32_t compression = 0;
  // Zero stands for the full palette of the bit depth, such as 2 entries at 1 bit.
  uint32_t colours_used = 0;
  std::vector<uint32_t> masks;  // in the header when it is long enough, else right after it
  std::string palette;
};

// A whole file: the file header, the info header, the masks and palette, then the rows given
// (stored order, each padded here to 4 bytes).
std::string bmp(const Layout& l, const std::vector<std::string>& rows) {
  std::string info;
  // The 12-byte header has 16-bit sizes and no fields for compression or colours used, so those
  // Layout values are not written here.
  if (l.info_size == 12) {
    info = le32(12) + le16(static_cast<uint32_t>(l.width)) + le16(static_cast<uint32_t>(l.height)) +
           le16(1) + le16(l.bits);
  } else {
    // A negative size goes through the unsigned cast as two's complement: -2 is stored as FE FF FF
    // FF.
    info = le32(l.info_size) + le32(static_cast<uint32_t>(l.width)) +
           le32(static_cast<uint32_t>(l.height)) + le16(1) + le16(l.bits) + le32(l.compression) +
           le32(0) + le32(2835) + le32(2835) + le32(l.colours_used) + le32(0);
  }
  std::string after;
  // Three masks need a header of 40 + 12 = 52 bytes to sit inside it, so a 40-byte header gets
  // them behind it, ahead of the palette.
  for (uint32_t mask : l.masks) {
    (l.info_size >= 40 + 4 * l.masks.size() ? info : after) += le32(mask);
  }
  // Works both ways: a 108-byte header with four masks grows from 56 bytes with zeros, and a
  // 20-byte one is cut short after its first fields.
  info.resize(l.info_size, '\0');
  after += l.palette;
  std::string pixels;
  for (std::string row : rows) {
    // Rounds up to a multiple of 4: a row of two 24-bit pixels goes from 6 bytes to 8.
    row.resize((row.size() + 3) / 4 * 4, '\0');
    pixels += row;
  }
  // The file header is 14 bytes, so the pixels of a plain 24-bit file start at 14 + 40 = 54.
  const uint32_t offset = static_cast<uint32_t>(14 + info.size() + after.size());
  return "BM" + le32(offset + static_cast<uint32_t>(pixels.size())) + le32(0) + le32(offset) +
         info + after + pixels;
}

// Red, green (top row), blue, white (bottom row), as RGB top row first.
const std::string kFour = "\xFF\0\0\0\xFF\0\0\0\xFF\xFF\xFF\xFF"s;

TEST(Bmp, DecodesEachLayout) {
  Layout top_down;
  top_down.height = -2;
  Layout palette8;
  palette8.bits = 8;
  // Four entries of 4 bytes, blue first, match the 16 palette bytes below; index 9 in a later case
  // lies past them.
  palette8.colours_used = 4;
  palette8.palette = "\0\0\xFF\0\0\xFF\0\0\xFF\0\0\0\xFF\xFF\xFF\0"s;  // red green blue white
  Layout palette4 = palette8;
  palette4.bits = 4;
  Layout palette1;
  palette1.bits = 1;
  // Nine pixels take one bit of a second byte: A5 80 reads 10100101 1 from the top bit down, where
  // 1 is white.
  palette1.width = 9;
  palette1.height = 1;
  palette1.palette = "\0\0\0\0\xFF\xFF\xFF\0"s;
  Layout rgb555;
  // With no masks given, 16 bits mean 5-5-5: 0x7C00 is red, 0x03E0 green and 0x001F blue.
  rgb555.bits = 16;
  Layout rgb565 = rgb555;
  rgb565.compression = 3;
  // Red, green, blue; green has six bits, so its full value is 0x07E0 and white is 0xFFFF.
  rgb565.masks = {0xF800, 0x07E0, 0x001F};
  Layout rgb32;
  rgb32.bits = 32;
  Layout rgba32_v4;  // a V4 header, its masks inside it
  rgba32_v4.info_size = 108;
  rgba32_v4.bits = 32;
  rgba32_v4.compression = 3;
  // The fourth mask is alpha, which makes the expected pixels four bytes each. The colours are not
  // multiplied by it: white at alpha 0 stays FF FF FF 00.
  rgba32_v4.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  Layout os2;
  os2.info_size = 12;
  os2.palette = "";

  const struct {
    const char* name;
    std::string file;
    Size size;
    bool alpha;
    std::string pixels;
  } cases[] = {
      {"24 bits, bottom-up",
       bmp({}, {"\xFF\0\0\xFF\xFF\xFF"s, "\0\0\xFF\0\xFF\0"s}),
       {2, 2},
       false,
       kFour},
      {"24 bits, top-down",
       bmp(top_down, {"\0\0\xFF\0\xFF\0"s, "\xFF\0\0\xFF\xFF\xFF"s}),
       {2, 2},
       false,
       kFour},
      {"8 bits", bmp(palette8, {"\x02\x03"s, "\x00\x01"s}), {2, 2}, false, kFour},
      {"8 bits, an index past the palette is black",
       bmp(palette8, {"\x02\x09"s, "\x00\x01"s}),
       {2, 2},
       false,
       "\xFF\0\0\0\xFF\0\0\0\xFF\0\0\0"s},
      {"4 bits", bmp(palette4, {"\x23"s, "\x01"s}), {2, 2}, false, kFour},
      {"1 bit, across a byte",
       bmp(palette1, {"\xA5\x80"s}),
       {9, 1},
       false,
       "\xFF\xFF\xFF\0\0\0\xFF\xFF\xFF\0\0\0\0\0\0\xFF\xFF\xFF\0\0\0\xFF\xFF\xFF\xFF\xFF\xFF"s},
      {"16 bits, 5-5-5",
       bmp(rgb555, {"\x1F\0\xFF\x7F"s, "\x00\x7C\xE0\x03"s}),
       {2, 2},
       false,
       kFour},
      {"16 bits, 5-6-5 by masks after the header",
       bmp(rgb565, {"\x1F\0\xFF\xFF"s, "\x00\xF8\xE0\x07"s}),
       {2, 2},
       false,
       kFour},
      {"32 bits, the fourth byte unused",
       bmp(rgb32, {"\xFF\0\0\x00\xFF\xFF\xFF\x00"s, "\0\0\xFF\x00\0\xFF\0\x00"s}),
       {2, 2},
       false,
       kFour},
      {"32 bits with an alpha mask",
       bmp(rgba32_v4, {"\xFF\0\0\x80\xFF\xFF\xFF\x00"s, "\0\0\xFF\xFF\0\xFF\0\xFF"s}),
       {2, 2},
       true,
       "\xFF\0\0\xFF\0\xFF\0\xFF\0\0\xFF\x80\xFF\xFF\xFF\x00"s},
      {"OS/2 header",
       bmp(os2, {"\xFF\0\0\xFF\xFF\xFF"s, "\0\0\xFF\0\xFF\0"s}),
       {2, 2},
       false,
       kFour},
  };
  for (const auto& c : cases) {
    Header header;
    std::string pixels;
    std::string why;
    // Stops at the first failure, since the header and pixels compared below count only after a
    // successful decode. The cap of 4000 is far above the largest picture here, 9 x 1 x 3 = 27
    // bytes.
    ASSERT_TRUE(decode(c.file, 4000, &header, &pixels, &why)) << c.name << ": " << why;
    EXPECT_EQ(header.size.width, c.size.width) << c.name;
    EXPECT_EQ(header.size.height, c.size.height) << c.name;
    EXPECT_EQ(header.alpha, c.alpha) << c.name;
    // Compared in printed form, so a mismatch shows zero and unprintable bytes as escapes.
    EXPECT_EQ(::testing::PrintToString(pixels), ::testing::PrintToString(c.pixels)) << c.name;
    // A fresh header, so that the width checked comes from read_header and not from decode above.
    Header read;
    EXPECT_TRUE(read_header(c.file, &read, &why)) << c.name;
    EXPECT_EQ(read.size.width, c.size.width) << c.name;
  }
}

// Each fault alone, on an otherwise whole 2x2 24-bit file.
TEST(Bmp, RefusesWithWhy) {
  const std::vector<std::string> rows = {"\xFF\0\0\xFF\xFF\xFF"s, "\0\0\xFF\0\xFF\0"s};
  const std::string whole = bmp({}, rows);
  // Each call starts from a default Layout and keeps the same rows, so one case's change cannot
  // reach another.
  const auto with = [&](auto change) {
    Layout l;
    change(l);
    return bmp(l, rows);
  };
  std::string bad_offset = whole;
  // The pixel offset is at byte 10, after "BM", the file size and a reserved field. The file is 70
  // bytes long, so this one says 71.
  bad_offset.replace(10, 4, le32(static_cast<uint32_t>(whole.size()) + 1));
  std::string offset_in_header = whole;
  // Byte 20 falls inside the info header, which runs from 14 to 54.
  offset_in_header.replace(10, 4, le32(20));

  const struct {
    const char* name;
    std::string file;
    std::string why;
  } cases[] = {
      {"run-length 8", with([](Layout& l) { l.bits = 8, l.compression = 1; }),
       "unsupported: BMP with run-length compression"},
      {"run-length 4", with([](Layout& l) { l.bits = 4, l.compression = 2; }),
       "unsupported: BMP with run-length compression"},
      {"an embedded JPEG", with([](Layout& l) { l.compression = 4; }),
       "unsupported: BMP compression 4"},
      {"2 bits a pixel", with([](Layout& l) { l.bits = 2; }), "unsupported: BMP of 2 bits a pixel"},
      {"0 bits a pixel", with([](Layout& l) { l.bits = 0; }), "unsupported: BMP of 0 bits a pixel"},
      {"an info header of 20 bytes", with([](Layout& l) { l.info_size = 20; }),
       "damaged: BMP info header of 20 bytes"},
      {"no width", with([](Layout& l) { l.width = 0; }), "damaged: BMP size 0x2"},
      {"no height", with([](Layout& l) { l.height = 0; }), "damaged: BMP size 2x0"},
      {"a negative width", with([](Layout& l) { l.width = -2; }), "damaged: BMP size -2x2"},
      {"masks on 24 bits", with([](Layout& l) { l.compression = 3; }),
       "damaged: BMP bit masks on a 24-bit picture"},
      {"a mask with a gap", with([](Layout& l) {
         // Bits 12-15 and 20-23 are set with 16-19 clear. The depth is 32 because masks on 24 bits
         // are refused for another reason.
         l.bits = 32, l.compression = 3, l.masks = {0xF0F000, 0xFF00, 0xFF};
       }),
       "damaged: BMP colour mask"},
      {"a 16-bit mask past 16 bits", with([](Layout& l) {
         // The red mask is unbroken but covers bits 16-20, above a 16-bit pixel.
         l.bits = 16, l.compression = 3, l.masks = {0x1F0000, 0x07E0, 0x001F};
       }),
       "damaged: BMP colour mask"},
      {"pixel data inside the headers", offset_in_header,
       "damaged: BMP pixel data inside its headers"},
      {"pixel data past the end", bad_offset, "cut off"},
      {"one byte short", whole.substr(0, whole.size() - 3), "cut off"},
      {"the file header alone", whole.substr(0, 14), "cut off"},
      {"the info header cut", whole.substr(0, 30), "cut off"},
      {"the palette cut", with([](Layout& l) { l.bits = 8; }).substr(0, 14 + 40 + 100), "cut off"},
      {"too large for the cap", with([](Layout& l) { l.width = 1000, l.height = 1000; }),
       "too large to show: 1000 x 1000, 3 MB decoded"},
  };
  for (const auto& c : cases) {
    Header header;
    std::string pixels;
    std::string why;
    EXPECT_FALSE(decode(c.file, 3000, &header, &pixels, &why)) << c.name;
    // The exact text also pins which check comes first: the 1000 x 1000 case carries just 16 bytes
    // of pixel data, yet must be called too large, not cut off.
    EXPECT_EQ(why, c.why) << c.name;
  }
}

// The last row's padding may be missing (some writers leave it off); a byte of its pixels not.
TEST(Bmp, LastRowPaddingMayBeMissing) {
  const std::string whole = bmp({}, {"\xFF\0\0\xFF\xFF\xFF"s, "\0\0\xFF\0\xFF\0"s});
  Header header;
  std::string pixels;
  std::string why;
  EXPECT_TRUE(decode(whole.substr(0, whole.size() - 2), 3000, &header, &pixels, &why)) << why;
  // The last row is 6 bytes of pixels and 2 of padding, so the third byte removed is the first
  // that belongs to a pixel.
  EXPECT_FALSE(decode(whole.substr(0, whole.size() - 3), 3000, &header, &pixels, &why));
  EXPECT_EQ(why, "cut off");
}

// The bound on the decoded bytes holds before a byte is allocated: at it, and one byte past.
TEST(Bmp, DecodedBytesAtTheBound) {
  const std::string file = bmp({}, {"\xFF\0\0\xFF\xFF\xFF"s, "\0\0\xFF\0\xFF\0"s});
  Header header;
  std::string pixels;
  std::string why;
  // 2 x 2 pixels of 3 bytes are 12 decoded bytes; the stored padding does not count towards the
  // cap.
  EXPECT_TRUE(decode(file, 12, &header, &pixels, &why)) << why;
  EXPECT_FALSE(decode(file, 11, &header, &pixels, &why));
  EXPECT_EQ(why, "too large to show: 2 x 2, 1 MB decoded");
}

}  // namespace
}  // namespace vx::imaging::bmp
