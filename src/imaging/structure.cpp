// Where a file's structure says it ends, format by format: walks of the markers, chunks, blocks
// and directories, every length checked against the bytes there are before it is followed. A walk
// answers "cut off" only when the bytes end inside a structure; anything else it meets that is not
// as the format says, it leaves to the decoder.
#include <algorithm>
#include <iterator>
#include <optional>

#include "imaging/bmp.h"
#include "imaging/common.h"

namespace vx::imaging {

namespace {

uint32_t byte_at(std::string_view b, size_t at) { return static_cast<uint8_t>(b[at]); }
uint32_t be16(std::string_view b, size_t at) { return byte_at(b, at) << 8 | byte_at(b, at + 1); }
uint32_t be32(std::string_view b, size_t at) { return be16(b, at) << 16 | be16(b, at + 2); }

// Markers, then after each start of scan its entropy-coded data up to the next marker, until the
// end-of-image marker.
bool jpeg_cut_off(std::string_view b) {
  size_t at = 2;  // after the start-of-image marker
  while (true) {
    if (at >= b.size()) return true;
    if (byte_at(b, at) != 0xFF) return false;              // not a marker: the decoder's to judge
    while (at < b.size() && byte_at(b, at) == 0xFF) ++at;  // fill bytes before a marker
    if (at >= b.size()) return true;
    const uint32_t marker = byte_at(b, at++);
    if (marker == 0xD9) return false;  // end of image
    if (marker == 0x00) return false;  // no marker: the decoder's to judge
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (b.size() - at < 2) return true;
    const uint32_t length = be16(b, at);
    if (length < 2) return false;
    if (b.size() - at < length) return true;
    at += length;
    if (marker != 0xDA) continue;
    // Entropy-coded data: an 0xFF in it is followed by 0 (a data byte), a restart marker, more
    // 0xFF (fill) or the next marker.
    while (true) {
      if (at >= b.size()) return true;
      if (byte_at(b, at) != 0xFF) {
        ++at;
        continue;
      }
      if (at + 1 >= b.size()) return true;
      const uint32_t next = byte_at(b, at + 1);
      if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
        at += 2;
      } else if (next == 0xFF) {
        ++at;
      } else {
        break;  // the next marker, at `at`
      }
    }
  }
}

// Chunks (length, type, data, checksum) until IEND.
bool png_cut_off(std::string_view b) {
  size_t at = 8;
  while (true) {
    if (b.size() - at < 12) return true;
    const uint32_t length = be32(b, at);
    if (length > 0x7FFFFFFF) return false;
    if (b.size() - at - 12 < length) return true;
    if (b.substr(at + 4, 4) == "IEND") return false;
    at += 12 + size_t{length};
  }
}

// The screen descriptor and its colour table, then images and extensions, each made of sub-blocks
// ending with an empty one, until the trailer.
bool gif_cut_off(std::string_view b) {
  if (b.size() < 13) return true;
  const auto table = [&](uint32_t flags) -> size_t {
    return (flags & 0x80) != 0 ? 3 * (size_t{2} << (flags & 7)) : 0;
  };
  size_t at = 13 + table(byte_at(b, 10));
  // Sub-blocks from `at`: where they end, or nothing when the bytes end first.
  const auto blocks = [&](size_t from) -> std::optional<size_t> {
    while (from < b.size()) {
      const size_t length = byte_at(b, from);
      if (length == 0) return from + 1;
      from += 1 + length;
    }
    return std::nullopt;
  };
  while (true) {
    if (at >= b.size()) return true;
    const uint32_t introducer = byte_at(b, at);
    if (introducer == 0x3B) return false;  // the trailer
    std::optional<size_t> end;
    if (introducer == 0x21) {  // extension: label, sub-blocks
      end = blocks(at + 2);
    } else if (introducer == 0x2C) {  // image: descriptor, colour table, code size, sub-blocks
      if (b.size() - at < 10) return true;
      end = blocks(at + 10 + table(byte_at(b, at + 9)) + 1);
    } else {
      return false;
    }
    if (!end) return true;
    at = *end;
  }
}

// The RIFF chunk's length covers the rest of the file.
bool webp_cut_off(std::string_view b) {
  const uint32_t length =
      byte_at(b, 4) | byte_at(b, 5) << 8 | byte_at(b, 6) << 16 | byte_at(b, 7) << 24;
  return b.size() - 8 < length;
}

// The first directory (the picture decoded), every value kept outside it, and its strips or tiles.
bool tiff_cut_off(std::string_view b) {
  const bool big_endian = b[0] == 'M';
  const auto u16 = [&](size_t at) {
    return big_endian ? be16(b, at) : byte_at(b, at) | byte_at(b, at + 1) << 8;
  };
  const auto u32 = [&](size_t at) {
    return big_endian ? be32(b, at) : u16(at) | u16(at + 2) << 16;
  };
  if (b.size() < 8) return true;
  const uint64_t directory = u32(4);
  if (directory < 8) return false;
  if (directory + 2 > b.size()) return true;
  const uint32_t entries = u16(directory);
  if (directory + 2 + 12 * uint64_t{entries} > b.size()) return true;
  // Each entry: tag, type, count, then the value itself when it fits four bytes, else its offset.
  static constexpr uint32_t kTypeSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  struct Array {
    uint32_t type = 0;
    uint32_t count = 0;
    size_t at = 0;  // where its values are
  };
  Array offsets;
  Array counts;
  for (uint32_t i = 0; i < entries; ++i) {
    const size_t entry = directory + 2 + 12 * size_t{i};
    const uint32_t tag = u16(entry);
    const uint32_t type = u16(entry + 2);
    const uint32_t count = u32(entry + 4);
    if (type == 0 || type >= std::size(kTypeSizes)) continue;  // unknown: the decoder skips it
    const uint64_t bytes = uint64_t{count} * kTypeSizes[type];
    size_t at = entry + 8;
    if (bytes > 4) {
      at = u32(entry + 8);
      if (at + bytes > b.size()) return true;
    }
    if ((type == 3 || type == 4) && (tag == 273 || tag == 324)) offsets = {type, count, at};
    if ((type == 3 || type == 4) && (tag == 279 || tag == 325)) counts = {type, count, at};
  }
  const auto value = [&](const Array& a, uint32_t i) -> uint64_t {
    return a.type == 3 ? u16(a.at + 2 * size_t{i}) : u32(a.at + 4 * size_t{i});
  };
  for (uint32_t i = 0; i < offsets.count && i < counts.count; ++i) {
    if (value(offsets, i) + value(counts, i) > b.size()) return true;
  }
  return false;
}

// The markers of a JPEG's header, up to its first scan: visit(marker, where its segment's data
// starts, the data's length) until it answers true.
template <typename Visit>
void jpeg_segments(std::string_view b, Visit visit) {
  size_t at = 2;
  while (at + 4 <= b.size() && byte_at(b, at) == 0xFF) {
    const uint32_t marker = byte_at(b, at + 1);
    if (marker == 0xFF) {  // a fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return;
    const uint32_t length = be16(b, at + 2);
    if (length < 2 || b.size() - at - 2 < length) return;
    if (visit(marker, at + 4, size_t{length} - 2)) return;
    at += 2 + size_t{length};
  }
}

// The (first) value of a SHORT or LONG entry of the first directory of the TIFF structure in `t` (a
// TIFF file, or the one in a JPEG's Exif segment).
std::optional<uint32_t> tiff_value(std::string_view t, uint32_t tag) {
  if (t.size() < 8 || (t[0] != 'I' && t[0] != 'M') || t[1] != t[0]) return std::nullopt;
  const bool big_endian = t[0] == 'M';
  const auto u16 = [&](size_t at) {
    return big_endian ? be16(t, at) : byte_at(t, at) | byte_at(t, at + 1) << 8;
  };
  const auto u32 = [&](size_t at) {
    return big_endian ? be32(t, at) : u16(at) | u16(at + 2) << 16;
  };
  const uint64_t directory = u32(4);
  if (directory + 2 > t.size()) return std::nullopt;
  const uint32_t entries = u16(directory);
  for (uint32_t i = 0; i < entries; ++i) {
    const uint64_t entry = directory + 2 + 12 * uint64_t{i};
    if (entry + 12 > t.size()) return std::nullopt;
    const uint32_t count = u32(entry + 4);
    if (u16(entry) != tag || count < 1) continue;
    const uint32_t type = u16(entry + 2);
    // Values that do not fit the entry's four bytes lie at the offset there: the first is read.
    uint64_t at = entry + 8;
    if ((type == 3 && count > 2) || (type == 4 && count > 1)) {
      at = u32(entry + 8);
      if (at + 4 > t.size()) return std::nullopt;
    }
    if (type == 3) return u16(at);
    if (type == 4) return u32(at);
    return std::nullopt;
  }
  return std::nullopt;
}

// The frame header: precision, height, width, components.
std::optional<Layout> jpeg_layout(std::string_view b) {
  std::optional<Layout> layout;
  jpeg_segments(b, [&](uint32_t marker, size_t at, size_t length) {
    // The start-of-frame markers: C0 to CF but for C4 (Huffman tables), C8 and CC.
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (!frame || length < 5) return false;
    const uint32_t components = length >= 6 ? byte_at(b, at + 5) : 3;
    // C2, C6, CA and CE are progressive: every coefficient is kept until the last scan.
    const bool progressive = (marker & 3) == 2;
    layout = Layout{Size{be16(b, at + 3), be16(b, at + 1)}, std::max<uint32_t>(components, 1),
                    byte_at(b, at) > 8 ? 2u : 1u, progressive ? 2u : 1u};
    return true;
  });
  return layout;
}

// The header chunk (IHDR: size, bit depth, colour type, interlace), and a transparency chunk
// (tRNS) before the first data chunk: the decoder makes it a sample of its own, as it makes a
// palette's indexes the colours they stand for.
std::optional<Layout> png_layout(std::string_view b) {
  if (b.size() < 29 || b.substr(12, 4) != "IHDR") return std::nullopt;
  const uint32_t depth = byte_at(b, 24);
  const uint32_t colour = byte_at(b, 25);
  static constexpr uint32_t kSamples[] = {1, 0, 3, 3, 2, 0, 4};
  uint32_t samples = colour < std::size(kSamples) ? kSamples[colour] : 0;
  if (samples == 0) samples = 4;  // no such colour type: the decoder refuses it
  if (colour == 0 || colour == 2 || colour == 3) {
    for (size_t at = 8; b.size() - at >= 8;) {
      const uint32_t length = be32(b, at);
      const std::string_view type = b.substr(at + 4, 4);
      if (type == "IDAT" || type == "IEND" || length > 0x7FFFFFFF) break;
      if (type == "tRNS") {
        ++samples;
        break;
      }
      if (b.size() - at - 8 < size_t{length} + 4) break;
      at += 12 + size_t{length};
    }
  }
  return Layout{Size{be32(b, 16), be32(b, 20)}, samples, depth > 8 ? 2u : 1u};
}

std::optional<Size> gif_size(std::string_view b) {
  if (b.size() < 13) return std::nullopt;
  const auto le16 = [&](size_t at) { return byte_at(b, at) | byte_at(b, at + 1) << 8; };
  Size size{le16(6), le16(8)};
  // The first frame, which a decoder may take at its own size.
  size_t at = 13 + ((byte_at(b, 10) & 0x80) != 0 ? 3 * (size_t{2} << (byte_at(b, 10) & 7)) : 0);
  while (at < b.size() && byte_at(b, at) == 0x21) {  // extensions before it
    at += 2;
    while (at < b.size() && byte_at(b, at) != 0) at += 1 + size_t{byte_at(b, at)};
    ++at;
  }
  if (at + 10 <= b.size() && byte_at(b, at) == 0x2C) {
    size.width = std::max(size.width, le16(at + 1) + le16(at + 5));
    size.height = std::max(size.height, le16(at + 3) + le16(at + 7));
  }
  return size;
}

// Decoded as RGBA where the bitstream may carry transparency (lossless, or the extended header's
// alpha flag), else RGB.
std::optional<Layout> webp_layout(std::string_view b) {
  if (b.size() < 30) return std::nullopt;
  const auto le = [&](size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | byte_at(b, at + static_cast<size_t>(i));
    return v;
  };
  const std::string_view chunk = b.substr(12, 4);
  if (chunk == "VP8X") {
    // Its picture is lossless when a VP8L chunk follows (past any metadata and alpha chunks).
    bool lossless = false;
    for (size_t at = 30; at + 8 <= b.size() && !lossless;) {
      lossless = b.substr(at, 4) == "VP8L";
      const uint32_t length = le(at + 4, 4);
      if (length > b.size()) break;
      at += 8 + size_t{length} + (length & 1);
    }
    return Layout{Size{le(24, 3) + 1, le(27, 3) + 1}, (byte_at(b, 20) & 0x10) != 0 ? 4u : 3u, 1,
                  lossless ? 2u : 1u};
  }
  if (chunk == "VP8L") {
    const uint32_t bits = le(21, 4);
    return Layout{Size{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1}, 4, 1, 2};
  }
  if (chunk == "VP8 ") return Layout{Size{le(26, 2) & 0x3FFF, le(28, 2) & 0x3FFF}, 3, 1};
  return std::nullopt;
}

// Samples a pixel (277, one by default; a palette's (photometric 3) three colours) and bits a
// sample (258, one by default; the largest where they differ), rounded up to bytes.
std::optional<Layout> tiff_layout(std::string_view b) {
  const std::optional<uint32_t> width = tiff_value(b, 256);
  const std::optional<uint32_t> height = tiff_value(b, 257);
  if (!width || !height) return std::nullopt;
  uint32_t samples = tiff_value(b, 277).value_or(1);
  const uint32_t bits = tiff_value(b, 258).value_or(1);
  if (tiff_value(b, 262) == 3u) samples = 3;
  return Layout{Size{*width, *height}, std::max<uint32_t>(samples, 1),
                std::max<uint32_t>((bits + 7) / 8, 1)};
}

}  // namespace

std::optional<Layout> claimed_layout(Format format, std::string_view bytes) {
  switch (format) {
    case Format::kJpeg:
      return jpeg_layout(bytes);
    case Format::kPng:
      return png_layout(bytes);
    case Format::kGif: {
      // Frames are decoded into 8-bit RGBA.
      const std::optional<Size> size = gif_size(bytes);
      if (!size) return std::nullopt;
      return Layout{*size, 4, 1};
    }
    case Format::kBmp: {
      // Decoded by bmp.cpp into 8-bit RGB, or RGBA.
      bmp::Header header;
      std::string why;
      if (!bmp::read_header(bytes, &header, &why)) return std::nullopt;
      return Layout{header.size, header.alpha ? 4u : 3u, 1};
    }
    case Format::kWebp:
      return webp_layout(bytes);
    case Format::kTiff:
      return tiff_layout(bytes);
    case Format::kEmpty:
    case Format::kUnknown:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<Size> claimed_size(Format format, std::string_view bytes) {
  const std::optional<Layout> layout = claimed_layout(format, bytes);
  if (!layout) return std::nullopt;
  return layout->size;
}

uint32_t exif_orientation(Format format, std::string_view bytes) {
  std::optional<uint32_t> orientation;
  if (format == Format::kTiff) orientation = tiff_value(bytes, 0x0112);
  if (format == Format::kJpeg) {
    jpeg_segments(bytes, [&](uint32_t marker, size_t at, size_t length) {
      if (marker != 0xE1 || length < 14 || bytes.substr(at, 6) != std::string_view("Exif\0\0", 6)) {
        return false;
      }
      orientation = tiff_value(bytes.substr(at + 6, length - 6), 0x0112);
      return true;
    });
  }
  return orientation && *orientation >= 1 && *orientation <= 8 ? *orientation : 1;
}

bool cut_off(Format format, std::string_view bytes) {
  switch (format) {
    case Format::kJpeg:
      return jpeg_cut_off(bytes);
    case Format::kPng:
      return png_cut_off(bytes);
    case Format::kGif:
      return gif_cut_off(bytes);
    case Format::kBmp:
      return bmp::rows_cut_off(bytes);
    case Format::kWebp:
      return webp_cut_off(bytes);
    case Format::kTiff:
      return tiff_cut_off(bytes);
    case Format::kEmpty:
    case Format::kUnknown:
      return false;
  }
  return false;
}

}  // namespace vx::imaging
