// Where a file's structure says it ends, format by format: walks of the markers, chunks, blocks
// and directories, every length checked against the bytes there are before it is followed. A walk
// answers "cut off" only when the bytes end inside a structure; anything else it meets that is not
// as the format says, it leaves to the decoder.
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

}  // namespace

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
