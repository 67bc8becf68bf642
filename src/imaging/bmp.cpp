// The BMP layouts: a 14-byte file header ("BM", file size, pixel data offset), then an info
// header whose first four bytes give its own length: 12 (OS/2 1.x: 16-bit sizes, 3-byte palette
// entries) or 40 and up (Windows: 32-bit signed sizes, a negative height meaning top-down rows,
// 4-byte palette entries; 52 and more carry the colour masks, 56 and more the alpha mask). A
// 40-byte header with BI_BITFIELDS has its three masks right after it. Rows are padded to 4 bytes.
#include "imaging/bmp.h"

#include <array>
#include <bit>
#include <limits>

#include "imaging/common.h"

namespace vx::imaging::bmp {

namespace {

constexpr uint32_t kRgb = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;

uint32_t u16(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
uint32_t u32(std::string_view b, size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

// One colour channel held under a mask: where it starts and how to widen it to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  explicit Channel(uint32_t m = 0) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    bits = std::popcount(m);
  }
  bool contiguous() const { return mask == 0 || (mask >> shift) == (uint64_t{1} << bits) - 1; }
  uint8_t operator()(uint32_t pixel) const {
    if (bits == 0) return 0;
    const uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
    return static_cast<uint8_t>(v * 255 / ((1u << bits) - 1));  // scaled so the top value is 255
  }
};

struct Layout {
  Header header;
  bool top_down = false;
  uint32_t bits = 0;
  uint32_t compression = kRgb;
  std::array<Channel, 4> channels;  // red, green, blue, alpha (for 16 and 32 bits)
  size_t palette_at = 0;
  uint32_t palette_entries = 0;
  uint32_t palette_entry_size = 4;
  uint64_t pixels_at = 0;
  uint64_t stride = 0;
};

bool fail(std::string* why, std::string text) {
  *why = std::move(text);
  return false;
}

bool read_layout(std::string_view b, Layout* l, std::string* why) {
  if (b.size() < 18) return fail(why, "cut off");
  const uint32_t info_size = u32(b, 14);
  if (info_size != 12 && info_size < 40) {
    return fail(why, "damaged: BMP info header of " + std::to_string(info_size) + " bytes");
  }
  if (info_size > b.size() - 14) return fail(why, "cut off");
  int64_t width = 0;
  int64_t height = 0;
  if (info_size == 12) {
    width = u16(b, 18);
    height = u16(b, 20);
    l->bits = u16(b, 24);
    l->palette_entry_size = 3;
  } else {
    width = static_cast<int32_t>(u32(b, 18));
    height = static_cast<int32_t>(u32(b, 22));
    l->bits = u16(b, 28);
    l->compression = u32(b, 30);
    l->palette_entries = u32(b, 46);
  }
  l->top_down = height < 0;
  if (height < 0) height = -height;
  if (width <= 0 || height <= 0) {
    return fail(why, "damaged: BMP size " + std::to_string(width) + "x" + std::to_string(height));
  }
  l->header.size = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};

  if (l->compression == kRle8 || l->compression == kRle4) {
    return fail(why, "unsupported: BMP with run-length compression");
  }
  if (l->compression != kRgb && l->compression != kBitFields && l->compression != kAlphaBitFields) {
    return fail(why, "unsupported: BMP compression " + std::to_string(l->compression));
  }
  const bool masks = l->compression != kRgb;
  switch (l->bits) {
    case 1:
    case 4:
    case 8:
    case 24:
      if (masks)
        return fail(why, "damaged: BMP bit masks on a " + std::to_string(l->bits) + "-bit picture");
      break;
    case 16:
    case 32:
      break;
    default:
      return fail(why, "unsupported: BMP of " + std::to_string(l->bits) + " bits a pixel");
  }

  size_t after_info = 14 + info_size;
  if (masks) {
    std::array<uint32_t, 4> m{};
    const size_t count = l->compression == kAlphaBitFields ? 4 : 3;
    if (info_size >= 40 + 4 * count) {
      for (size_t i = 0; i < count; ++i) m[i] = u32(b, 54 + 4 * i);
    } else {
      // A short header: the masks follow it.
      if (b.size() - after_info < 4 * count) return fail(why, "cut off");
      for (size_t i = 0; i < count; ++i) m[i] = u32(b, after_info + 4 * i);
      after_info += 4 * count;
    }
    if (info_size >= 56 && count == 3) m[3] = u32(b, 66);
    for (size_t i = 0; i < 4; ++i) {
      l->channels[i] = Channel(m[i]);
      if (!l->channels[i].contiguous() || (l->bits == 16 && m[i] > 0xFFFF)) {
        return fail(why, "damaged: BMP colour mask");
      }
    }
    l->header.alpha = m[3] != 0;
  } else if (l->bits == 16) {
    l->channels = {Channel(0x7C00), Channel(0x03E0), Channel(0x001F), Channel(0)};
  } else if (l->bits == 32) {
    // The fourth byte of a plain 32-bit pixel is unused: most writers leave it zero.
    l->channels = {Channel(0xFF0000), Channel(0xFF00), Channel(0xFF), Channel(0)};
  }

  if (l->bits <= 8) {
    const uint32_t most = 1u << l->bits;
    if (l->palette_entries == 0 || l->palette_entries > most) l->palette_entries = most;
    l->palette_at = after_info;
    const uint64_t palette_bytes = uint64_t{l->palette_entries} * l->palette_entry_size;
    if (palette_bytes > b.size() - after_info) return fail(why, "cut off");
  }

  l->pixels_at = u32(b, 10);
  if (l->pixels_at < after_info) return fail(why, "damaged: BMP pixel data inside its headers");
  l->stride = (uint64_t{l->header.size.width} * l->bits + 31) / 32 * 4;
  return true;
}

// The bytes from the pixel data's start to the end of the last row's pixels (its padding may be
// missing: some writers leave it off).
uint64_t pixel_bytes(const Layout& l) {
  const uint64_t row_bytes = (uint64_t{l.header.size.width} * l.bits + 7) / 8;
  return l.stride * (l.header.size.height - 1) + row_bytes;
}

bool rows_cut_off(std::string_view bytes, const Layout& l) {
  return l.pixels_at > bytes.size() || pixel_bytes(l) > bytes.size() - l.pixels_at;
}

}  // namespace

bool rows_cut_off(std::string_view bytes) {
  Layout l;
  std::string why;
  if (!read_layout(bytes, &l, &why)) return why == "cut off";
  return rows_cut_off(bytes, l);
}

bool read_header(std::string_view bytes, Header* header, std::string* why) {
  Layout l;
  if (!read_layout(bytes, &l, why)) return false;
  *header = l.header;
  return true;
}

bool decode(std::string_view b, uint64_t max_bytes, Header* header, std::string* pixels,
            std::string* why) {
  Layout l;
  if (!read_layout(b, &l, why)) return false;
  *header = l.header;
  const Size size = l.header.size;
  const uint64_t decoded = uint64_t{size.width} * size.height * (l.header.alpha ? 4 : 3);
  if (decoded > max_bytes) return fail(why, too_large_to_show(size, decoded));
  if (rows_cut_off(b, l)) return fail(why, "cut off");

  std::array<std::array<uint8_t, 3>, 256> palette{};  // unlisted entries stay black
  for (uint32_t i = 0; i < l.palette_entries && l.bits <= 8; ++i) {
    const size_t at = l.palette_at + size_t{i} * l.palette_entry_size;
    palette[i] = {static_cast<uint8_t>(b[at + 2]), static_cast<uint8_t>(b[at + 1]),
                  static_cast<uint8_t>(b[at])};
  }

  const size_t bands = l.header.alpha ? 4 : 3;
  pixels->assign(size_t{size.width} * size.height * bands, '\0');
  char* out = pixels->data();
  for (uint32_t y = 0; y < size.height; ++y) {
    const uint32_t stored = l.top_down ? y : size.height - 1 - y;
    const auto* row = reinterpret_cast<const uint8_t*>(b.data() + l.pixels_at + l.stride * stored);
    for (size_t x = 0; x < size.width; ++x) {
      std::array<uint8_t, 4> rgba{0, 0, 0, 255};
      if (l.bits <= 8) {
        const size_t bit = x * l.bits;
        const uint32_t index = (row[bit / 8] >> (8 - l.bits - bit % 8)) & ((1u << l.bits) - 1);
        std::copy(palette[index].begin(), palette[index].end(), rgba.begin());
      } else if (l.bits == 24) {
        rgba = {row[3 * x + 2], row[3 * x + 1], row[3 * x], 255};
      } else {
        const uint32_t pixel = l.bits == 16 ? uint32_t{row[2 * x]} | uint32_t{row[2 * x + 1]} << 8
                                            : uint32_t{row[4 * x]} | uint32_t{row[4 * x + 1]} << 8 |
                                                  uint32_t{row[4 * x + 2]} << 16 |
                                                  uint32_t{row[4 * x + 3]} << 24;
        for (size_t c = 0; c < 4; ++c) rgba[c] = l.channels[c](pixel);
        if (!l.header.alpha) rgba[3] = 255;
      }
      for (size_t c = 0; c < bands; ++c) *out++ = static_cast<char>(rgba[c]);
    }
  }
  return true;
}

}  // namespace vx::imaging::bmp
