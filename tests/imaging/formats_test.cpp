#include <gtest/gtest.h>

#include <string>

#include "imaging/common.h"
#include "imaging/imaging.h"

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

TEST(Sniff, NamesAndExtensions) {
  const struct {
    Format format;
    const char* name;
    const char* extension;
  } cases[] = {
      {Format::kEmpty, "empty", ""},    {Format::kUnknown, "unknown", ""},
      {Format::kJpeg, "JPEG", ".jpg"},  {Format::kPng, "PNG", ".png"},
      {Format::kGif, "GIF", ".gif"},    {Format::kBmp, "BMP", ".bmp"},
      {Format::kWebp, "WebP", ".webp"}, {Format::kTiff, "TIFF", ".tif"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(format_name(c.format), c.name);
    EXPECT_STREQ(format_extension(c.format), c.extension) << c.name;
  }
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

// The pixel cap, at it and one past it.
TEST(PixelCap, AtTheCapAndOnePast) {
  const struct {
    Size size;
    bool within;
  } cases[] = {
      {{10000, 10000}, true},               // exactly kMaxPixels
      {{10000, 10001}, false},              // one row past
      {{100'000'000, 1}, true},             // one long row
      {{100'000'001, 1}, false},            // one pixel past
      {{100000, 100000}, false},            // a bomb's header
      {{4294967295u, 4294967295u}, false},  // the product overflows 32 bits, not 64
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(within_cap(c.size, &why), c.within) << c.size.width << "x" << c.size.height;
    if (!c.within) {
      EXPECT_EQ(why, "too large: " + std::to_string(c.size.width) + "x" +
                         std::to_string(c.size.height) + " pixels");
    }
  }
}

}  // namespace
}  // namespace vx::imaging
