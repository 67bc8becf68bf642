// What a picture takes while decoded, from its headers alone, and the budget the decoding threads
// share: at its bound and one byte past, waiting and waking, and a picture that could never fit.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>
#include <optional>
#include <string>
#include <thread>

#include "imaging/common.h"
#include "test_support.h"

namespace vx::imaging {
namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;

std::string be16(uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string be32(uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }
std::string le16(uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// A PNG's signature and header chunk, with `more` chunks after it.
std::string png(uint32_t width, uint32_t height, int depth, int colour, bool interlaced,
                const std::string& more = "") {
  return "\x89PNG\r\n\x1A\n"s + be32(13) + "IHDR" + be32(width) + be32(height) +
         static_cast<char>(depth) + static_cast<char>(colour) + "\0\0"s +
         static_cast<char>(interlaced ? 1 : 0) + "CRC!" + more;
}
std::string chunk(const std::string& type, const std::string& data) {
  return be32(static_cast<uint32_t>(data.size())) + type + data + "CRC!";
}

// A JPEG whose frame header says `precision` bits and `components` components.
// `marker` the start of frame: C0 baseline, C2 progressive.
std::string jpeg(uint32_t width, uint32_t height, int precision, int components,
                 char marker = '\xC0') {
  std::string frame =
      static_cast<char>(precision) + be16(height) + be16(width) + static_cast<char>(components);
  for (int c = 0; c < components; ++c) frame += "\x01\x11\0"s;
  return "\xFF\xD8\xFF"s + marker + be16(static_cast<uint32_t>(frame.size() + 2)) + frame +
         "\xFF\xD9"s;
}

// A BMP's headers: a Windows info header, a palette of two colours for 1 bit.
std::string bmp(uint32_t width, uint32_t height, int bits) {
  const uint32_t palette = bits <= 8 ? 4u << bits : 0;
  return "BM"s + le32(0) + le32(0) + le32(14 + 40 + palette) + le32(40) + le32(width) +
         le32(height) + le16(1) + le16(static_cast<uint32_t>(bits)) + le32(0) + le32(0) + le32(0) +
         le32(0) + le32(0) + le32(0) + std::string(palette, '\0');
}

// A little-endian TIFF whose directory holds `entries` (tag, type, count, value), and `data`
// after it: at 62 for four entries.
struct Entry {
  uint32_t tag, type, count, value;
};
std::string tiff(const std::vector<Entry>& entries, const std::string& data = "") {
  std::string t = "II*\0"s + le32(8) + le16(static_cast<uint32_t>(entries.size()));
  for (const Entry& e : entries) {
    t += le16(e.tag) + le16(e.type) + le32(e.count) +
         (e.type == 3 && e.count == 1 ? le16(e.value) + le16(0) : le32(e.value));
  }
  return t + le32(0) + data;
}

// What the decoder will hold, read from a few bytes of header: a bomb's claim as it stands.
TEST(DecodedSize, FromCraftedHeaders) {
  const std::string riff = "RIFF" + le32(100) + "WEBP";
  std::string sixty_four_bits;
  for (int i = 0; i < 64; ++i) sixty_four_bits += le16(32);
  const struct {
    const char* name;
    std::string bytes;
    Layout layout;
    uint64_t decoded;
  } cases[] = {
      {"PNG 16-bit RGB interlaced",
       png(10000, 10000, 16, 2, true),
       {{10000, 10000}, 3, 2},
       600'000'000},
      {"PNG 16-bit grey and alpha", png(100, 10, 16, 4, false), {{100, 10}, 2, 2}, 4000},
      {"PNG 1-bit grey: a byte a pixel",
       png(10000, 10000, 1, 0, false),
       {{10000, 10000}, 1, 1},
       100'000'000},
      {"PNG palette: its colours",
       png(10, 10, 8, 3, false, chunk("PLTE", "\0\0\0")),
       {{10, 10}, 3, 1},
       300},
      {"PNG palette with transparency",
       png(10, 10, 4, 3, false, chunk("PLTE", "\0\0\0") + chunk("tRNS", "\0")),
       {{10, 10}, 4, 1},
       400},
      {"PNG transparency after the data is not read",
       png(10, 10, 8, 2, false, chunk("IDAT", "x") + chunk("tRNS", "\0\0\0\0\0\0")),
       {{10, 10}, 3, 1},
       300},
      {"PNG RGBA", png(3, 2, 8, 6, false), {{3, 2}, 4, 1}, 24},
      {"JPEG 8-bit colour", jpeg(3000, 2000, 8, 3), {{3000, 2000}, 3, 1}, 18'000'000},
      {"JPEG grey", jpeg(640, 480, 8, 1), {{640, 480}, 1, 1}, 307'200},
      {"JPEG 12-bit CMYK", jpeg(100, 100, 12, 4), {{100, 100}, 4, 2}, 80'000},
      {"JPEG progressive: its coefficients beside the frame",
       jpeg(8400, 8400, 8, 3, '\xC2'),
       {{8400, 8400}, 3, 1, 2},
       423'360'000},
      {"JPEG progressive, arithmetic coded",
       jpeg(100, 100, 8, 1, '\xCA'),
       {{100, 100}, 1, 1, 2},
       20'000},
      {"JPEG extended sequential is one frame",
       jpeg(100, 100, 8, 1, '\xC1'),
       {{100, 100}, 1, 1},
       10'000},
      {"GIF: RGBA frames",
       "GIF89a"s + le16(200) + le16(100) + "\0\0\0"s,
       {{200, 100}, 4, 1},
       80'000},
      {"BMP 1-bit: RGB", bmp(10000, 10000, 1), {{10000, 10000}, 3, 1}, 300'000'000},
      {"BMP 24-bit", bmp(41, 30, 24), {{41, 30}, 3, 1}, 3690},
      {"WebP lossy",
       riff + "VP8 " + le32(10) + "\0\0\0\x9D\x01\x2A"s + le16(640) + le16(480) + "xx",
       {{640, 480}, 3, 1},
       921'600},
      {"WebP lossless: RGBA, its transformed pixels beside the frame",
       riff + "VP8L" + le32(10) + "\x2F"s + le32(99 | 49 << 14) + "xxxxx",
       {{100, 50}, 4, 1, 2},
       40'000},
      {"WebP extended around a lossless picture",
       riff + "VP8X" + le32(10) + "\x10\0\0\0"s + "\x0F\x27\0"s + "\x07\x0D\0"s + "ALPH" + le32(1) +
           "a\0"s + "VP8L" + le32(5) + "\x2F"s + le32(0),
       {{10000, 3336}, 4, 1, 2},
       266'880'000},
      {"WebP extended with alpha",
       riff + "VP8X" + le32(10) + "\x10\0\0\0"s + "\x0F\x27\0"s + "\x07\x0D\0"s + "xx",
       {{10000, 3336}, 4, 1},
       133'440'000},
      {"WebP extended without alpha",
       riff + "VP8X" + le32(10) + le32(0) + "\x0F\x27\0"s + "\x07\x0D\0"s + "xx",
       {{10000, 3336}, 3, 1},
       100'080'000},
      {"TIFF 64 float samples",
       tiff({{256, 4, 1, 5000}, {257, 4, 1, 5000}, {258, 3, 64, 62}, {277, 3, 1, 64}},
            sixty_four_bits),
       {{5000, 5000}, 64, 4},
       6'400'000'000},
      {"TIFF 8-bit RGB, its bits at an offset",
       tiff({{256, 3, 1, 30}, {257, 3, 1, 20}, {258, 3, 3, 62}, {277, 3, 1, 3}},
            le16(8) + le16(8) + le16(8)),
       {{30, 20}, 3, 1},
       1800},
      {"TIFF bilevel: the defaults",
       tiff({{256, 3, 1, 80}, {257, 3, 1, 10}}),
       {{80, 10}, 1, 1},
       800},
      {"TIFF palette: its colours",
       tiff({{256, 3, 1, 10}, {257, 3, 1, 10}, {258, 3, 1, 4}, {262, 3, 1, 3}}),
       {{10, 10}, 3, 1},
       300},
  };
  for (const auto& c : cases) {
    const std::optional<Layout> layout = claimed_layout(sniff(c.bytes), c.bytes);
    ASSERT_TRUE(layout.has_value()) << c.name;
    EXPECT_EQ(layout->size.width, c.layout.size.width) << c.name;
    EXPECT_EQ(layout->size.height, c.layout.size.height) << c.name;
    EXPECT_EQ(layout->samples, c.layout.samples) << c.name;
    EXPECT_EQ(layout->sample_bytes, c.layout.sample_bytes) << c.name;
    EXPECT_EQ(layout->frames, c.layout.frames) << c.name;
    EXPECT_EQ(decoded_bytes(*layout), c.decoded) << c.name;
  }
}

// The fixtures, as their decoders hold them.
TEST(DecodedSize, OfTheFixtures) {
  const struct {
    const char* name;
    uint32_t samples;
  } cases[] = {{"photo.jpg", 3}, {"photo.png", 3},  {"alpha.png", 4}, {"photo.gif", 4},
               {"bmp24.bmp", 3}, {"photo.webp", 3}, {"photo.tif", 3}};
  for (const auto& c : cases) {
    const std::string bytes =
        vx::testing::read_file(std::string(VX_FIXTURES_DIR) + "/imaging/" + c.name);
    const std::optional<Layout> layout = claimed_layout(sniff(bytes), bytes);
    ASSERT_TRUE(layout.has_value()) << c.name;
    EXPECT_EQ(layout->samples, c.samples) << c.name;
    EXPECT_EQ(layout->sample_bytes, 1u) << c.name;
  }
}

// A header's numbers multiply past 64 bits: the product stops at the largest, and so does the
// charge.
TEST(DecodedSize, SaturatesInsteadOfWrapping) {
  constexpr uint64_t kAll = std::numeric_limits<uint64_t>::max();
  const Layout huge{{4294967295u, 4294967295u}, 65535, 8};
  EXPECT_EQ(decoded_bytes(huge), kAll);
  EXPECT_EQ(picture_charge(1, kAll), kAll);
  EXPECT_EQ(picture_charge(kAll, 1), kAll);
  // The frame's peak is rounded up, the file's bytes added.
  EXPECT_EQ(picture_charge(100, 16), 100 + kPeakSixteenths);
  EXPECT_EQ(picture_charge(0, 1), 2u);
}

TEST(Budget, AtTheBoundAndOneBytePast) {
  Budget budget(1000);
  EXPECT_FALSE(budget.acquire(1001));  // more than the whole: refused, nothing held
  EXPECT_EQ(budget.held(), 0u);
  EXPECT_TRUE(budget.acquire(1000));
  EXPECT_EQ(budget.held(), 1000u);
  budget.release(1000);
  EXPECT_TRUE(budget.acquire(999));
  EXPECT_TRUE(budget.acquire(1));
  EXPECT_EQ(budget.held(), 1000u);
  budget.release(1000);
  EXPECT_EQ(budget.held(), 0u);
}

// A thread that asks for more than there is room for waits, and wakes when another lets go.
TEST(Budget, WaitsForRoomAndWakes) {
  Budget budget(1000);
  ASSERT_TRUE(budget.acquire(990));
  std::promise<void> asked;
  std::future<bool> got = std::async(std::launch::async, [&] {
    asked.set_value();
    return budget.acquire(12);
  });
  asked.get_future().wait();
  EXPECT_EQ(got.wait_for(50ms), std::future_status::timeout);
  budget.release(1);  // eleven free: still one short
  EXPECT_EQ(got.wait_for(50ms), std::future_status::timeout);
  budget.release(1);
  ASSERT_EQ(got.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(got.get());
  EXPECT_EQ(budget.held(), 1000u);
}

// One that could never fit is refused at once, however much the others hold.
TEST(Budget, LargerThanTheWholeIsRefusedAtOnceWhileOthersHold) {
  Budget budget(1000);
  ASSERT_TRUE(budget.acquire(1000));
  std::future<bool> got = std::async(std::launch::async, [&] { return budget.acquire(1001); });
  ASSERT_EQ(got.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(got.get());
  EXPECT_EQ(budget.held(), 1000u);
}

// The first hold on a thread is its own; a codec's hold inside it grows it, and what it holds
// goes with it.
TEST(Hold, ACodecInsideGrowsTheCallersHold) {
  Budget budget(1000);
  {
    Hold outer(budget);
    EXPECT_EQ(Hold::on_this_thread(), &outer);
    ASSERT_TRUE(outer.at_least(300));
    {
      Hold inner(budget);
      EXPECT_EQ(Hold::on_this_thread(), &outer);
      ASSERT_TRUE(Hold::on_this_thread()->at_least(700));
      EXPECT_TRUE(Hold::on_this_thread()->at_least(500));  // holds what it held
      EXPECT_EQ(budget.held(), 700u);
      EXPECT_FALSE(Hold::on_this_thread()->at_least(1001));
      EXPECT_EQ(budget.held(), 700u);
    }
    EXPECT_EQ(budget.held(), 700u);
  }
  EXPECT_EQ(budget.held(), 0u);
  EXPECT_EQ(Hold::on_this_thread(), nullptr);
}

// Growing without waiting, as a decoder does while others may be waiting for it: what fits now,
// or nothing more.
TEST(Hold, GrowingNowTakesWhatFitsOrNothing) {
  Budget budget(100);
  ASSERT_TRUE(budget.acquire(50));
  Hold hold(budget);
  EXPECT_TRUE(hold.at_least_now(50));
  EXPECT_FALSE(hold.at_least_now(51));
  EXPECT_EQ(hold.bytes(), 50u);
  EXPECT_EQ(budget.held(), 100u);
  budget.release(50);
  EXPECT_TRUE(hold.at_least_now(100));
  EXPECT_EQ(budget.held(), 100u);
}

// Two holders that both grow past what is left wait for each other's end, not for ever: a hold
// lets go before it waits.
TEST(Hold, TwoGrowingAtOnceDoNotWaitOnEachOther) {
  Budget budget(100);
  std::promise<void> both_hold[2];
  std::shared_future<void> ready[2] = {both_hold[0].get_future().share(),
                                       both_hold[1].get_future().share()};
  const auto holder = [&](int me) {
    Hold hold(budget);
    if (!hold.at_least(50)) return false;
    both_hold[me].set_value();
    ready[1 - me].wait();
    return hold.at_least(60);
  };
  std::future<bool> a = std::async(std::launch::async, holder, 0);
  std::future<bool> b = std::async(std::launch::async, holder, 1);
  ASSERT_EQ(a.wait_for(10s), std::future_status::ready);
  ASSERT_EQ(b.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(a.get());
  EXPECT_TRUE(b.get());
  EXPECT_EQ(budget.held(), 0u);
}

// A picture is held its file and its frame's peak, from its headers; at the budget exactly it
// fits, a byte under it does not, and a bomb of a few bytes is refused without waiting.
TEST(HoldPicture, AtTheBoundAndOnePast) {
  const std::string bytes = png(10000, 10000, 16, 2, true);
  const uint64_t charge = picture_charge(bytes.size(), 600'000'000);
  {
    Budget budget(charge);
    Hold hold(budget);
    std::string why;
    EXPECT_TRUE(hold_picture(hold, Format::kPng, bytes, bytes.size(), &why)) << why;
    EXPECT_EQ(budget.held(), charge);
  }
  {
    Budget budget(charge - 1);
    Hold hold(budget);
    std::string why;
    EXPECT_FALSE(hold_picture(hold, Format::kPng, bytes, bytes.size(), &why));
    EXPECT_EQ(why, "too large to show: 10000 x 10000, 600 MB decoded");
    EXPECT_EQ(budget.held(), 0u);
  }
}

TEST(HoldPicture, ThisProcessRefusesTheBombsAtOnce) {
  const struct {
    const char* name;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"PNG 16-bit interlaced", png(10000, 10000, 16, 2, true),
       "too large to show: 10000 x 10000, 600 MB decoded"},
      {"TIFF of 64 float samples",
       tiff({{256, 4, 1, 5000}, {257, 4, 1, 5000}, {258, 3, 1, 32}, {277, 3, 1, 64}}),
       "too large to show: 5000 x 5000, 6400 MB decoded"},
      {"PNG claiming ten gigapixels", png(100000, 100000, 8, 6, false),
       "too large to show: 100000 x 100000, 40000 MB decoded"},
  };
  for (const auto& c : cases) {
    Hold hold(decode_budget());
    std::string why;
    EXPECT_FALSE(hold_picture(hold, sniff(c.bytes), c.bytes, c.bytes.size(), &why)) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
    EXPECT_EQ(hold.bytes(), 0u) << c.name;
  }
  // The largest camera pictures fit: a hundred megapixels of 8-bit RGB.
  Hold hold(decode_budget());
  std::string why;
  const std::string camera = png(10000, 10000, 8, 2, false);
  EXPECT_TRUE(hold_picture(hold, Format::kPng, camera, 30'000'000, &why)) << why;
}

// Headers that cannot be read hold the file's bytes; a file larger than the whole budget is
// refused as such.
TEST(HoldPicture, UnreadableHeadersHoldTheFile) {
  Budget budget(1000);
  Hold hold(budget);
  std::string why;
  EXPECT_TRUE(hold_picture(hold, Format::kTiff, "II*\0\x08\0\0\0"s, 1000, &why)) << why;
  EXPECT_EQ(budget.held(), 1000u);
  EXPECT_FALSE(hold_picture(hold, Format::kTiff, "II*\0\x08\0\0\0"s, 1001, &why));
  EXPECT_EQ(why, "too large to read: 1 MiB, more than the " + std::to_string(kDecodeBudget >> 20) +
                     " MiB decoding may take");
}

// The budget's room under an address space limit: the whole budget without a limit or with
// plenty left, else half of what is left past the 256 MiB kept for libvips itself; at the bound
// where it reaches the whole budget and one byte short of it.
TEST(BudgetRoom, FromTheAddressSpaceLeft) {
  constexpr uint64_t kReserve = uint64_t{256} << 20;
  constexpr uint64_t kTotal = kDecodeBudget;
  const struct {
    const char* name;
    std::optional<uint64_t> left;
    uint64_t room;
  } cases[] = {
      {"no limit", std::nullopt, kTotal},
      {"plenty", uint64_t{8} << 30, kTotal},
      {"just enough for the whole budget", kReserve + 2 * kTotal, kTotal},
      {"one byte short of it", kReserve + 2 * kTotal - 2, kTotal - 1},
      {"tight", kReserve + (uint64_t{200} << 20), uint64_t{100} << 20},
      {"the reserve alone", kReserve, 0},
      {"less than the reserve", kReserve - 1, 0},
      {"nothing left", uint64_t{0}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(budget_room(kTotal, c.left), c.room) << c.name;
  EXPECT_EQ(Budget(kTotal, kTotal + 1).room(), kTotal);  // never more than the whole
}

// A picture that fits the whole budget but not the room this process has is this machine's
// failure, never "too large to show" (a verdict kept beside its thumbnail); one past the whole
// budget is too large to show however much room there is.
TEST(HoldPicture, NoRoomHereIsThisMachinesFailure) {
  // 6000 x 6000 RGB: 108 MB decoded, charged 135 MB and its file's bytes.
  const std::string header = png(6000, 6000, 8, 2, false);
  constexpr uint64_t kRoom = 136'000'000;
  const struct {
    const char* name;
    std::string bytes;
    uint64_t file_bytes;
    uint64_t room;
    const char* why;  // empty: held
  } cases[] = {
      {"at the room", header, 1'000'000, kRoom, ""},
      {"one byte past the room", header, 1'000'001, kRoom,
       "not decoded here: out of memory (137 MB to decode it, the address space limit leaves room "
       "for 136 MB)"},
      {"past the room, within the whole", header, 1'000'000, 0,
       "not decoded here: out of memory (136 MB to decode it, the address space limit leaves room "
       "for 0 MB)"},
      {"past the whole budget", png(20000, 20000, 8, 2, false), 1'000, kRoom,
       "too large to show: 20000 x 20000, 1200 MB decoded"},
      {"unreadable headers, the file past the room", "\x89PNG", 200'000'000, kRoom,
       "not decoded here: out of memory (200 MB to decode it"},
  };
  for (const auto& c : cases) {
    Budget budget(kDecodeBudget, c.room);
    std::string why;
    {
      Hold hold(budget);
      const bool held = hold_picture(hold, sniff(c.bytes), c.bytes, c.file_bytes, &why);
      EXPECT_EQ(held, *c.why == '\0') << c.name << ": " << why;
      if (!held) {
        EXPECT_EQ(budget.held(), 0u) << c.name;
      }
    }
    EXPECT_TRUE(why.starts_with(c.why)) << c.name << ": " << why;
    if (*c.why != '\0') {
      EXPECT_EQ(machine_failure(why), std::string(c.why).starts_with("not decoded")) << c.name;
    }
  }
}

}  // namespace
}  // namespace vx::imaging
