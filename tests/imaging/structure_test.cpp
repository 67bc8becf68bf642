// Where a file's structure says it ends (cut_off), on the pictures of tests/data/imaging.
#include <gtest/gtest.h>

#include <optional>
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

// The size the headers claim, read before any decoder: what the decoder then finds, and a bomb's
// claim as it stands.
TEST(ClaimedSize, OfEachFormat) {
  const struct {
    const char* name;
    Size size;
  } cases[] = {
      {"photo.jpg", {640, 480}}, {"rotated.jpg", {64, 48}},      {"photo.png", {64, 48}},
      {"alpha.png", {64, 48}},   {"photo.gif", {64, 48}},        {"anim.gif", {64, 48}},
      {"bmp24.bmp", {41, 30}},   {"bmp8.bmp", {40, 30}},         {"photo.webp", {64, 48}},
      {"photo.tif", {64, 48}},   {"bomb.png", {100000, 100000}},
  };
  for (const auto& c : cases) {
    const std::string bytes = fixture(c.name);
    const std::optional<Size> size = claimed_size(sniff(bytes), bytes);
    ASSERT_TRUE(size.has_value()) << c.name;
    EXPECT_EQ(size->width, c.size.width) << c.name;
    EXPECT_EQ(size->height, c.size.height) << c.name;
  }
}

std::string le32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

// The WebP kinds the fixtures do not hold, a GIF frame past its screen, and headers cut short.
TEST(ClaimedSize, CraftedHeaders) {
  const std::string riff = "RIFF" + le32(100) + "WEBP";
  const struct {
    const char* name;
    std::string bytes;
    std::optional<Size> size;
  } cases[] = {
      // Lossless: a signature byte, then 14 bits of width less one and 14 of height less one.
      {"WebP lossless", riff + "VP8L" + le32(10) + "\x2F"s + le32(99 | 49 << 14) + "xxxxx",
       Size{100, 50}},
      // Extended: 24 bits each of the canvas's width and height less one.
      {"WebP extended", riff + "VP8X" + le32(10) + le32(0) + "\x0F\x27\0\x07\x0D\0"s + "xx",
       Size{10000, 3336}},
      {"GIF frame past its screen", "GIF89a\x10\0\x10\0\0\0\0,\x08\0\0\0\x20\0\x10\0\0\x02"s,
       Size{40, 16}},
      {"PNG cut in its header", fixture("photo.png").substr(0, 20), std::nullopt},
      {"JPEG cut before its frame header", fixture("photo.jpg").substr(0, 30), std::nullopt},
      {"TIFF without its size", "II*\0\x08\0\0\0\0\0"s, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<Size> size = claimed_size(sniff(c.bytes), c.bytes);
    ASSERT_EQ(size.has_value(), c.size.has_value()) << c.name;
    if (!size) continue;
    EXPECT_EQ(size->width, c.size->width) << c.name;
    EXPECT_EQ(size->height, c.size->height) << c.name;
  }
}

// A little-endian TIFF whose one directory holds the orientation `value`.
std::string tiff_turned(uint32_t value) {
  return "II*\0"s + le32(8) + "\x01\0"s + "\x12\x01\x03\0"s + le32(1) + le32(value) + le32(0);
}

TEST(ExifOrientation, FromJpegAndTiff) {
  const struct {
    const char* name;
    std::string bytes;
    uint32_t orientation;
  } cases[] = {
      {"rotated.jpg", fixture("rotated.jpg"), 6},
      {"photo.jpg (none)", fixture("photo.jpg"), 1},
      {"TIFF 3", tiff_turned(3), 3},
      {"TIFF 8", tiff_turned(8), 8},
      {"TIFF 9 (no such turn)", tiff_turned(9), 1},
      {"TIFF 0 (no such turn)", tiff_turned(0), 1},
      {"PNG (keeps none here)", fixture("photo.png"), 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exif_orientation(sniff(c.bytes), c.bytes), c.orientation) << c.name;
  }
}

}  // namespace
}  // namespace vx::imaging
