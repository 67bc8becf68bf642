// Pictures as pictures: what a file's bytes hold, whether they decode, thumbnails and conversion
// to PNG. One implementation per platform, behind the Codec seam: libvips on POSIX, the Windows
// Imaging Component on Windows (so that the Windows programs bundle no library). Only
// vorlix-pictures links it; vorlix and vorlix-check never decode a picture.
//
// Everything works on bytes in memory: the caller reads the file (by the platform's no-link,
// no-wait rules) and writes what comes back, so this layer never touches a path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vx::imaging {

// What a file holds, told by its first bytes alone.
enum class Format {
  kEmpty,    // no bytes at all
  kUnknown,  // bytes of no format below: text, a document, random bytes
  kJpeg,
  kPng,
  kGif,
  kBmp,
  kWebp,
  kTiff,
};

Format sniff(std::string_view bytes);
// "JPEG", "PNG", "GIF", "BMP", "WebP", "TIFF"; "empty", "unknown".
const char* format_name(Format format);
// The extension a file of that content takes, lower case with its dot: ".jpg", ".png", ".gif",
// ".bmp", ".webp", ".tif"; empty for kEmpty and kUnknown.
const char* format_extension(Format format);

// A picture's size in pixels.
struct Size {
  uint32_t width = 0;
  uint32_t height = 0;
};

// The most pixels a picture may have to be decoded (width times height, of the first frame): a
// hundred megapixels, above any camera's picture yet a small fraction of what a header can claim
// (a few bytes of PNG can claim 100000x100000, ten gigapixels). The largest picture let through
// takes at most 400 MB while decoded, and only the decoders that hold a whole frame need that.
// A larger one is refused before its pixels are decoded: "too large: <width>x<height> pixels".
inline constexpr uint64_t kMaxPixels = 100'000'000;

// An encoded picture made here: a thumbnail or a conversion.
struct Encoded {
  std::string bytes;
  Size size;
  Format format = Format::kUnknown;  // kJpeg or kPng
};

// The seam. Every call may run on any thread, several at once; a failure says why in a few words
// and never throws or ends the process: "cut off" (the file ends before its picture does),
// "damaged: <decoder's words>", "too large: <width>x<height> pixels" (kMaxPixels), "unsupported:
// <format name>" (empty, unknown, or a format this system has no decoder for, WebP on a Windows
// without its codec), "unsupported: BMP with run-length compression" and the like.
class Codec {
 public:
  virtual ~Codec() = default;
  // Decodes every pixel: true with *size when the whole picture is there; false with *why when it
  // is cut off, damaged, or of a format this codec cannot read.
  virtual bool decode(std::string_view bytes, Size* size, std::string* why) = 0;
  // A thumbnail whose long side is at most `long_side` pixels (a smaller picture keeps its size),
  // its proportions kept, encoded as JPEG (PNG where the picture has transparency). JPEGs are
  // decoded at a reduced scale where the decoder can.
  virtual bool thumbnail(std::string_view bytes, uint32_t long_side, Encoded* out,
                         std::string* why) = 0;
  // The whole picture as a PNG of the same pixel size (the first frame of an animation).
  virtual bool to_png(std::string_view bytes, Encoded* out, std::string* why) = 0;
};

// This platform's codec; it lives as long as the process.
Codec& system_codec();

}  // namespace vx::imaging
