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

// The extensions a picture may have been saved with, lower case with the dot, and the format
// each promises: what a picture's name is told by, wherever a name is looked at.
struct PictureExtension {
  std::string_view extension;
  Format format;
};
inline constexpr PictureExtension kPictureExtensions[] = {
    {".jpg", Format::kJpeg},  {".jpeg", Format::kJpeg}, {".jpe", Format::kJpeg},
    {".png", Format::kPng},   {".gif", Format::kGif},   {".bmp", Format::kBmp},
    {".webp", Format::kWebp}, {".tif", Format::kTiff},  {".tiff", Format::kTiff},
};

// The format an extension (with its dot, any letter case) promises; kUnknown for another.
Format format_by_extension(std::string_view extension);

// The format a file name's extension promises, trailing blanks aside; kUnknown for a name with
// another extension or none.
Format format_by_name(std::string_view name);

// A picture's size in pixels.
struct Size {
  uint32_t width = 0;
  uint32_t height = 0;
};

// Decoding in this process holds at most this many bytes at once, however many threads decode:
// every picture is charged its file's bytes and its decoded frame (width x height x samples x
// bytes a sample, read from its headers before a decoder sees it) times kPeakSixteenths / 16, and
// waits until that fits beside what the others hold. A picture whose charge exceeds the whole
// budget is refused without a pixel decoded: "too large to show: <width> x <height>, <N> MB
// decoded"; a file larger than the whole budget is refused before it is read.
inline constexpr uint64_t kDecodeBudget = uint64_t{512} << 20;
// What a decoder holds at its peak, in sixteenths of the decoded frame: the frame, or the strips
// of it that a streaming decoder holds, and the decoder's own buffers beside it.
inline constexpr uint64_t kPeakSixteenths = 20;

// An encoded picture made here: a thumbnail or a conversion.
struct Encoded {
  std::string bytes;
  Size size;
  Format format = Format::kUnknown;  // kJpeg or kPng
};

// The seam. Every call may run on any thread, several at once; a failure says why in a few words
// and never throws or ends the process: "cut off" (the file ends before its picture does),
// "damaged: <decoder's words>", "too large to show: ..." (kDecodeBudget), "unsupported:
// <format name>" (empty, unknown, or a format this system has no decoder for, WebP on a Windows
// without its codec), "unsupported: BMP with run-length compression" and the like. A failure of
// this machine rather than of the picture (no memory for it) says "not decoded here: <why>"
// (machine_failure()): it is no verdict on the file, and says nothing of the next run.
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

// Whether `why` is a failure of this machine and this run, not of the picture.
bool machine_failure(std::string_view why);
// "not decoded here: <what>".
std::string not_decoded_here(std::string_view what);

// This platform's codec; it lives as long as the process.
Codec& system_codec();

}  // namespace vx::imaging
