// The platform's codec on the pictures of tests/data/imaging (made by its make-fixtures): the
// built libvips module, loaded as the program loads it, so that what is tested is what ships.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "imaging/module.h"
#include "test_support.h"

namespace vx::imaging {
namespace {

std::string fixture(const std::string& name) {
  return vx::testing::read_file(std::string(VX_FIXTURES_DIR) + "/imaging/" + name);
}

Codec& built_codec() {
  static const std::unique_ptr<Codec> codec = module_codec(VX_IMAGING_MODULE_FILE);
  return *codec;
}

std::string size_text(Size size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// Every whole picture decodes, every pixel, to its size.
TEST(Codec, DecodesEachFormat) {
  const struct {
    const char* name;
    Format format;
    Size size;
  } cases[] = {
      {"photo.jpg", Format::kJpeg, {640, 480}},
      {"rotated.jpg", Format::kJpeg, {64, 48}},  // as stored; its EXIF turns it when shown
      {"photo.png", Format::kPng, {64, 48}},
      {"alpha.png", Format::kPng, {64, 48}},
      {"photo.gif", Format::kGif, {64, 48}},
      {"alpha.gif", Format::kGif, {64, 48}},
      {"anim.gif", Format::kGif, {64, 48}},  // the first frame's size
      {"bmp24.bmp", Format::kBmp, {41, 30}},
      {"bmp8.bmp", Format::kBmp, {40, 30}},
      {"photo.webp", Format::kWebp, {64, 48}},
      {"photo.tif", Format::kTiff, {64, 48}},
  };
  for (const auto& c : cases) {
    const std::string bytes = fixture(c.name);
    EXPECT_EQ(sniff(bytes), c.format) << c.name;
    Size size;
    std::string why;
    ASSERT_TRUE(built_codec().decode(bytes, &size, &why)) << c.name << ": " << why;
    EXPECT_EQ(size_text(size), size_text(c.size)) << c.name;
  }
}

// What no call can make a picture of, and why: every call says the same.
TEST(Codec, HostileFilesSayWhy) {
  const struct {
    const char* name;
    std::string why;
  } cases[] = {
      {"empty.jpg", "unsupported: empty"},
      {"random.bin", "unsupported: unknown"},
      {"cut.jpg", "cut off"},
      {"cut.png", "cut off"},
      {"bomb.png", "too large to show: 100000 x 100000, 30000 MB decoded"},
      {"damaged.jpg", "damaged: Bogus Huffman table definition"},
      {"damaged.png", "damaged: IDAT: invalid bit length repeat"},
  };
  Codec& codec = built_codec();
  for (const auto& c : cases) {
    const std::string bytes = fixture(c.name);
    Size size;
    Encoded encoded;
    std::string why;
    EXPECT_FALSE(codec.decode(bytes, &size, &why)) << c.name;
    EXPECT_EQ(why, c.why) << c.name << ": decode";
    why.clear();
    EXPECT_FALSE(codec.thumbnail(bytes, 160, &encoded, &why)) << c.name;
    EXPECT_EQ(why, c.why) << c.name << ": thumbnail";
    why.clear();
    EXPECT_FALSE(codec.to_png(bytes, &encoded, &why)) << c.name;
    EXPECT_EQ(why, c.why) << c.name << ": to_png";
  }
}

// A picture cut anywhere, in its header or its pixels, is cut off, in every format.
TEST(Codec, CutOffAnywhereInEachFormat) {
  for (const char* name : {"photo.jpg", "photo.png", "alpha.png", "photo.gif", "bmp24.bmp",
                           "bmp8.bmp", "photo.webp", "photo.tif"}) {
    const std::string whole = fixture(name);
    for (size_t part : {1, 2, 3}) {
      const size_t length = whole.size() * part / 4;
      Size size;
      std::string why;
      EXPECT_FALSE(built_codec().decode(whole.substr(0, length), &size, &why))
          << name << " cut at " << length;
      EXPECT_EQ(why, "cut off") << name << " cut at " << length;
    }
  }
}

// A format's signature followed by random bytes: refused with a reason, never a crash or a hang.
TEST(Codec, SignatureThenRandomBytes) {
  std::mt19937 random(20261215);
  for (std::string signature :
       {std::string("\xFF\xD8\xFF"), std::string("\x89PNG\r\n\x1A\n"), std::string("GIF89a"),
        std::string("BM"), std::string("RIFF\0\1\0\0WEBP", 12), std::string("II*\0", 4),
        std::string("MM\0*", 4)}) {
    for (int round = 0; round < 20; ++round) {
      std::string bytes = signature;
      for (int i = 0; i < 2000; ++i) bytes += static_cast<char>(random());
      Size size;
      std::string why;
      Encoded encoded;
      EXPECT_FALSE(built_codec().decode(bytes, &size, &why)) << ::testing::PrintToString(signature);
      EXPECT_FALSE(why.empty());
      EXPECT_FALSE(built_codec().thumbnail(bytes, 64, &encoded, &why));
      EXPECT_FALSE(built_codec().to_png(bytes, &encoded, &why));
    }
  }
}

// Whole pictures with bytes changed at random places (headers, tables, pixel data): each call
// makes something or says why, never a crash or a hang (the sanitizer build checks the memory).
TEST(Codec, ChangedBytesNeverCrash) {
  std::mt19937 random(20261216);
  for (const char* name : {"photo.jpg", "rotated.jpg", "alpha.png", "anim.gif", "bmp24.bmp",
                           "bmp8.bmp", "photo.webp", "photo.tif"}) {
    const std::string whole = fixture(name);
    for (int round = 0; round < 40; ++round) {
      std::string bytes = whole;
      // Mostly in the first bytes, where the headers are.
      const size_t reach = round % 2 == 0 ? std::min<size_t>(bytes.size(), 200) : bytes.size();
      for (int change = 0; change < 1 + round % 4; ++change) {
        bytes[random() % reach] = static_cast<char>(random());
      }
      Size size;
      Encoded encoded;
      std::string why[3];
      const bool made[] = {built_codec().decode(bytes, &size, &why[0]),
                           built_codec().thumbnail(bytes, 32, &encoded, &why[1]),
                           built_codec().to_png(bytes, &encoded, &why[2])};
      for (int call = 0; call < 3; ++call) {
        EXPECT_TRUE(made[call] || !why[call].empty()) << name << ", call " << call;
      }
    }
  }
}

// A thumbnail's long side at most the bound asked for, at the bound and one past it, landscape
// and portrait, turned by its EXIF orientation; a smaller picture keeps its size. JPEGs past four
// times the bound are decoded at a reduced scale first (1/2, 1/4, 1/8): the size is the same.
TEST(Codec, ThumbnailSizes) {
  const struct {
    const char* name;
    uint32_t long_side;
    Size size;
    Format format;
  } cases[] = {
      {"wide320.jpg", 320, {320, 200}, Format::kJpeg},  // at the bound: kept
      {"wide320.jpg", 319, {319, 199}, Format::kJpeg},  // one under
      {"wide321.jpg", 320, {320, 199}, Format::kJpeg},  // one past
      {"tall321.jpg", 320, {199, 320}, Format::kJpeg},  // portrait
      {"wide321.jpg", 321, {321, 200}, Format::kJpeg},
      {"photo.jpg", 641, {640, 480}, Format::kJpeg},  // never enlarged
      {"photo.jpg", 640, {640, 480}, Format::kJpeg},
      {"photo.jpg", 639, {639, 479}, Format::kJpeg},
      {"photo.jpg", 160, {160, 120}, Format::kJpeg},  // shrink-on-load 1/2
      {"photo.jpg", 80, {80, 60}, Format::kJpeg},     // 1/4
      {"photo.jpg", 40, {40, 30}, Format::kJpeg},     // 1/8
      {"photo.jpg", 1, {1, 1}, Format::kJpeg},
      {"rotated.jpg", 32, {24, 32}, Format::kJpeg},  // stored 64x48, shown a quarter turned
      {"rotated.jpg", 320, {48, 64}, Format::kJpeg},
      {"photo.png", 32, {32, 24}, Format::kJpeg},
      {"alpha.png", 32, {32, 24}, Format::kPng},  // transparency kept
      {"alpha.png", 320, {64, 48}, Format::kPng},
      {"photo.gif", 32, {32, 24}, Format::kJpeg},
      {"alpha.gif", 32, {32, 24}, Format::kPng},
      {"anim.gif", 32, {32, 24}, Format::kJpeg},
      {"bmp24.bmp", 32, {32, 23}, Format::kJpeg},  // 23.4
      {"bmp8.bmp", 20, {20, 15}, Format::kJpeg},
      {"photo.webp", 16, {16, 12}, Format::kJpeg},
      {"photo.tif", 16, {16, 12}, Format::kJpeg},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.name) + " at " + std::to_string(c.long_side);
    Encoded thumbnail;
    std::string why;
    ASSERT_TRUE(built_codec().thumbnail(fixture(c.name), c.long_side, &thumbnail, &why))
        << what << ": " << why;
    EXPECT_EQ(size_text(thumbnail.size), size_text(c.size)) << what;
    EXPECT_EQ(thumbnail.format, c.format) << what;
    EXPECT_EQ(sniff(thumbnail.bytes), c.format) << what;
    // The bytes are the picture said.
    Size decoded;
    ASSERT_TRUE(built_codec().decode(thumbnail.bytes, &decoded, &why)) << what << ": " << why;
    EXPECT_EQ(size_text(decoded), size_text(c.size)) << what;
  }
}

TEST(Codec, ThumbnailOfNoSizeIsRefused) {
  Encoded thumbnail;
  std::string why;
  EXPECT_FALSE(built_codec().thumbnail(fixture("photo.jpg"), 0, &thumbnail, &why));
  EXPECT_EQ(why, "unsupported: a thumbnail's long side of 0 pixels");
}

// Every format to a PNG of the same pixel size (an animation's first frame), which decodes.
TEST(Codec, ToPngKeepsTheSize) {
  for (const char* name :
       {"photo.jpg", "rotated.jpg", "photo.png", "alpha.png", "photo.gif", "alpha.gif", "anim.gif",
        "bmp24.bmp", "bmp8.bmp", "photo.webp", "photo.tif"}) {
    const std::string bytes = fixture(name);
    Size size;
    std::string why;
    ASSERT_TRUE(built_codec().decode(bytes, &size, &why)) << name << ": " << why;
    Encoded png;
    ASSERT_TRUE(built_codec().to_png(bytes, &png, &why)) << name << ": " << why;
    EXPECT_EQ(png.format, Format::kPng) << name;
    EXPECT_EQ(sniff(png.bytes), Format::kPng) << name;
    EXPECT_EQ(size_text(png.size), size_text(size)) << name;
    Size decoded;
    ASSERT_TRUE(built_codec().decode(png.bytes, &decoded, &why)) << name << ": " << why;
    EXPECT_EQ(size_text(decoded), size_text(size)) << name;
  }
}

// Calls on several threads at once give the bytes one thread gives, and the same failures.
TEST(Codec, ThreadsAtOnceGiveTheBytesOfOne) {
  const std::vector<std::string> names = {"photo.jpg", "rotated.jpg", "alpha.png", "anim.gif",
                                          "bmp8.bmp",  "photo.webp",  "photo.tif", "cut.jpg",
                                          "cut.png",   "damaged.jpg", "bomb.png"};
  struct Result {
    bool made = false;
    std::string thumbnail;
    std::string png;
    std::string why;
  };
  const auto make = [&](const std::string& name) {
    const std::string bytes = fixture(name);
    Result r;
    Encoded thumbnail;
    Encoded png;
    r.made = built_codec().thumbnail(bytes, 48, &thumbnail, &r.why) &&
             built_codec().to_png(bytes, &png, &r.why);
    r.thumbnail = thumbnail.bytes;
    r.png = png.bytes;
    return r;
  };
  std::vector<Result> alone;
  for (const std::string& name : names) alone.push_back(make(name));

  constexpr int kThreads = 4;
  constexpr int kRounds = 3;
  std::vector<std::vector<Result>> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        // Each thread starts at another picture, so that different pictures meet.
        for (size_t i = 0; i < names.size(); ++i) {
          const size_t k = (i + static_cast<size_t>(t)) % names.size();
          results[t].push_back(make(names[k]));
          const Result& r = results[t].back();
          EXPECT_EQ(r.made, alone[k].made) << names[k];
          EXPECT_EQ(r.why, alone[k].why) << names[k];
          EXPECT_TRUE(r.thumbnail == alone[k].thumbnail) << names[k];
          EXPECT_TRUE(r.png == alone[k].png) << names[k];
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
}

}  // namespace
}  // namespace vx::imaging
