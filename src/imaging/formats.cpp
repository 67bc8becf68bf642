// Formats by their first bytes: the signatures every decoder itself looks for.
#include "imaging/imaging.h"

namespace vx::imaging {

Format sniff(std::string_view bytes) {
  if (bytes.empty()) return Format::kEmpty;
  const auto starts = [&](std::string_view signature) { return bytes.starts_with(signature); };
  if (starts("\xFF\xD8\xFF")) return Format::kJpeg;
  if (starts("\x89PNG\r\n\x1A\n")) return Format::kPng;
  if (starts("GIF87a") || starts("GIF89a")) return Format::kGif;
  // Two letters alone would match ordinary text, so the length of a BMP file header is required
  // too.
  if (starts("BM") && bytes.size() >= 14) return Format::kBmp;
  // RIFF also holds WAV and AVI, so the tag after the length field decides; the size test keeps
  // substr() from throwing.
  if (starts("RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP") return Format::kWebp;
  // The lengths are explicit because each signature contains a NUL, where a plain literal would
  // end early.
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) {
    return Format::kTiff;
  }
  return Format::kUnknown;
}

const char* format_name(Format format) {
  // Indexed by the enum's value: the entries must follow the order of Format, as must those of
  // kExtensions.
  static constexpr const char* kNames[] = {"empty", "unknown", "JPEG", "PNG",
                                           "GIF",   "BMP",     "WebP", "TIFF"};
  return kNames[static_cast<size_t>(format)];
}

const char* format_extension(Format format) {
  static constexpr const char* kExtensions[] = {"",     "",     ".jpg",  ".png",
                                                ".gif", ".bmp", ".webp", ".tif"};
  return kExtensions[static_cast<size_t>(format)];
}

}  // namespace vx::imaging
