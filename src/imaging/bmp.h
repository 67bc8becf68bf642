// BMP files decoded here, for the codecs that have no decoder of their own to trust with a
// stranger's file (libvips reads BMP only through ImageMagick). Uncompressed files only, the ones
// Windows programs write: 1, 4 and 8 bits through a palette, 16 and 32 bits by bit masks, 24 bits;
// rows stored bottom-up or top-down. A compressed file (RLE, an embedded JPEG or PNG) is refused
// as unsupported. Every length, offset and count read from the file is checked before it is used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "imaging/imaging.h"

namespace vx::imaging::bmp {

// What the headers say: the size and whether the pixels carry transparency.
struct Header {
  Size size;
  bool alpha = false;
};

// Reads the headers of `bytes` (a file sniffed as BMP): false with *why ("cut off", "damaged:
// ...", "unsupported: BMP ...") when they cannot be decoded from.
bool read_header(std::string_view bytes, Header* header, std::string* why);

// Decodes every pixel into 8-bit samples, top row first, rows without padding: RGB, or RGBA when
// header.alpha. Refuses a picture of more than `max_bytes` decoded before allocating. False with
// *why as read_header's, or "cut off" when the pixel rows end before the picture does.
bool decode(std::string_view bytes, uint64_t max_bytes, Header* header, std::string* pixels,
            std::string* why);

// Whether the file ends before the last row of pixels its headers describe (false for headers
// that cannot be decoded from: read_header says why).
bool rows_cut_off(std::string_view bytes);

}  // namespace vx::imaging::bmp
