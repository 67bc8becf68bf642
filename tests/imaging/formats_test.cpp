#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "imaging/common.h"
#include "imaging/imaging.h"
#include "test_support.h"

namespace vx::imaging {
namespace {

using namespace std::string_literals;

// A format by its first bytes alone; a signature cut short or nearly right is no format.
TEST(Sniff, FormatsByTheirFirstBytes) {
  const struct {
    std::string bytes;
    Format format;
  } cases[] = {
      {"", Format::kEmpty},
      {"\xFF\xD8\xFF\xE0"s, Format::kJpeg},
      {"\xFF\xD8\xFF"s, Format::kJpeg},
      {"\xFF\xD8"s, Format::kUnknown},
      {"\x89PNG\r\n\x1A\n"s, Format::kPng},
      {"\x89PNG\r\n\x1A"s, Format::kUnknown},
      {"\x89PNG\n\r\x1A\n"s, Format::kUnknown},  // line ends turned about in a text transfer
      {"GIF87a", Format::kGif},
      {"GIF89a", Format::kGif},
      {"GIF90a", Format::kUnknown},
      {"BM" + std::string(12, '\0'), Format::kBmp},
      {"BM" + std::string(11, '\0'), Format::kUnknown},  // shorter than a BMP's file header
      {"BMW is a car", Format::kUnknown},
      {"RIFF\x10\0\0\0WEBPVP8 "s, Format::kWebp},
      {"RIFF\x10\0\0\0WEBP"s, Format::kWebp},
      {"RIFF\x10\0\0\0WAVEfmt "s, Format::kUnknown},
      {"RIFF\x10\0\0\0WEB"s, Format::kUnknown},
      {"II*\0"s, Format::kTiff},
      {"MM\0*"s, Format::kTiff},
      {"II\0*"s, Format::kUnknown},
      {"%PDF-1.4", Format::kUnknown},
      {"<svg xmlns=", Format::kUnknown},
      {"\0\0\0\0"s, Format::kUnknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sniff(c.bytes), c.format) << ::testing::PrintToString(c.bytes);
  }
}

// Files of each format written by other programs' encoders (tests/data/imaging): each is told by
// its first bytes, shown by its format's name, and the extension it is given names that format
// again, so that a fix's new name is read back as what the file holds.
TEST(Sniff, RealFilesOfEachFormat) {
  const struct {
    const char* file;
    Format format;
    const char* name;
  } cases[] = {
      {"photo.jpg", Format::kJpeg, "JPEG"},   {"photo.png", Format::kPng, "PNG"},
      {"photo.gif", Format::kGif, "GIF"},     {"bmp24.bmp", Format::kBmp, "BMP"},
      {"photo.webp", Format::kWebp, "WebP"},  {"photo.tif", Format::kTiff, "TIFF"},
      {"empty.jpg", Format::kEmpty, "empty"}, {"random.bin", Format::kUnknown, "unknown"},
  };
  for (const auto& c : cases) {
    const std::string bytes =
        testing::read_file(std::filesystem::path(VX_FIXTURES_DIR) / "imaging" / c.file);
    ASSERT_EQ(bytes.empty(), c.format == Format::kEmpty) << c.file;
    EXPECT_EQ(sniff(bytes), c.format) << c.file;
    EXPECT_STREQ(format_name(c.format), c.name) << c.file;
    const std::string extension = format_extension(c.format);
    if (c.format == Format::kEmpty || c.format == Format::kUnknown) {
      EXPECT_EQ(extension, "") << c.file;
    } else {
      EXPECT_EQ(format_by_name("AB12" + extension), c.format) << c.file;
    }
  }
}

// A name's extension, in any letter case and trailing blanks aside, promises a format; any other
// extension, or none, promises nothing.
TEST(Sniff, FormatByName) {
  const struct {
    const char* name;
    Format format;
  } cases[] = {
      {"a.jpg", Format::kJpeg},        {"a.JPEG", Format::kJpeg},    {"a.jpe", Format::kJpeg},
      {"a.png ", Format::kPng},        {"a.Gif", Format::kGif},      {"a.bmp", Format::kBmp},
      {"a.webp", Format::kWebp},       {"a.tif", Format::kTiff},     {"a.TIFF", Format::kTiff},
      {"a.jpg.txt", Format::kUnknown}, {"a", Format::kUnknown},      {".jpg", Format::kJpeg},
      {"a.jp", Format::kUnknown},      {"a.jpgg", Format::kUnknown},
  };
  for (const auto& c : cases) EXPECT_EQ(format_by_name(c.name), c.format) << c.name;
}

// A thumbnail's size: the long side brought to the bound, the other in proportion (to the
// nearest pixel, at least one); a picture at the bound or under it keeps its size.
TEST(FitWithin, LongSideAtTheBoundAndOnePast) {
  const struct {
    Size size;
    uint32_t long_side;
    Size fitted;
  } cases[] = {
      {{320, 200}, 320, {320, 200}},  // at the bound
      {{321, 200}, 320, {320, 199}},  // one past: 199.38
      {{200, 321}, 320, {199, 320}},  // portrait
      {{320, 320}, 320, {320, 320}},
      {{321, 321}, 320, {320, 320}},
      {{100, 50}, 320, {100, 50}},      // smaller: never enlarged
      {{3000, 2000}, 320, {320, 213}},  // 213.33
      {{2000, 3000}, 320, {213, 320}},
      {{641, 3}, 320, {320, 1}},    // 1.497: rounded down, yet at least one pixel
      {{10000, 1}, 320, {320, 1}},  // 0.032: at least one pixel
      {{640, 3}, 320, {320, 2}},    // 1.5: halves round up
      {{1, 1}, 1, {1, 1}},
      {{2, 1}, 1, {1, 1}},
  };
  for (const auto& c : cases) {
    const Size fitted = fit_within(c.size, c.long_side);
    EXPECT_EQ(fitted.width, c.fitted.width) << c.size.width << "x" << c.size.height;
    EXPECT_EQ(fitted.height, c.fitted.height) << c.size.width << "x" << c.size.height;
  }
}

// The process's budget, at it and one byte past: a picture of 8-bit RGBA is charged its file and
// its frame's peak, kPeakSixteenths sixteenths of four bytes a pixel.
TEST(DecodeBudget, APictureAtTheBudgetFitsOneBytePastDoesNot) {
  const uint64_t peak_per_pixel = 4 * kPeakSixteenths / 16;
  ASSERT_EQ(4 * kPeakSixteenths % 16, 0u);
  const uint64_t pixels = kDecodeBudget / peak_per_pixel;
  const uint64_t file = kDecodeBudget - pixels * peak_per_pixel;
  const std::string header =
      "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"s +
      std::string{static_cast<char>(pixels >> 24), static_cast<char>(pixels >> 16),
                  static_cast<char>(pixels >> 8), static_cast<char>(pixels)} +
      "\0\0\0\x01\x08\x06\0\0\0CRC!"s;
  {
    Hold hold(decode_budget());
    std::string why;
    EXPECT_TRUE(hold_picture(hold, Format::kPng, header, file, &why)) << why;
    EXPECT_EQ(hold.bytes(), kDecodeBudget);
  }
  Hold hold(decode_budget());
  std::string why;
  EXPECT_FALSE(hold_picture(hold, Format::kPng, header, file + 1, &why));
  const uint64_t decoded = pixels * 4;
  EXPECT_EQ(why, "too large to show: " + std::to_string(pixels) + " x 1, " +
                     std::to_string((decoded + 999'999) / 1'000'000) + " MB decoded");
  EXPECT_EQ(hold.bytes(), 0u);
}

}  // namespace
}  // namespace vx::imaging
