// Formats by their first bytes: the signatures every decoder itself looks for.
#include "imaging/imaging.h"

namespace vx::imaging {

Format sniff(std::string_view bytes) {
  if (bytes.empty()) return Format::kEmpty;
  const auto starts = [&](std::string_view signature) { return bytes.starts_with(signature); };
  if (starts("\xFF\xD8\xFF")) return Format::kJpeg;
  if (starts("\x89PNG\r\n\x1A\n")) return Format::kPng;
  if (starts("GIF87a") || starts("GIF89a")) return Format::kGif;
  // Two letters are weak evidence, so the 14 bytes of a BMP file header must be there too.
  if (starts("BM") && bytes.size() >= 14) return Format::kBmp;
  // The size test comes first because substr throws when its start is past the end. Bytes 4 to 7
  // hold the RIFF length and are not compared.
  if (starts("RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP") return Format::kWebp;
  // The lengths are given because these signatures contain a zero byte, at which a plain literal
  // would end.
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) {
    return Format::kTiff;
  }
  return Format::kUnknown;
}

const char* format_name(Format format) {
  // Indexed by the enum's value, so the order must follow Format, here and in kExtensions.
  static constexpr const char* kNames[] = {"empty", "unknown", "JPEG", "PNG",
                                           "GIF",   "BMP",     "WebP", "TIFF"};
  return kNames[static_cast<size_t>(format)];
}

const char* format_extension(Format format) {
  static constexpr const char* kExtensions[] = {"",     "",     ".jpg",  ".png",
                                                ".gif", ".bmp", ".webp", ".tif"};
  return kExtensions[static_cast<size_t>(format)];
}

Format format_by_extension(std::string_view extension) {
  for (const PictureExtension& known : kPictureExtensions) {
    // Equal lengths keep known.extension[k] in range below.
    if (extension.size() != known.extension.size()) continue;
    bool same = true;
    for (size_t k = 0; k < extension.size() && same; ++k) {
      const char c = extension[k];
      // Only the input is folded, ASCII letters alone, as the table is already lower case.
      same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == known.extension[k];
    }
    if (same) return known.format;
  }
  return Format::kUnknown;
}

Format format_by_name(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  const size_t dot = name.rfind('.');
  // The dot stays in the piece passed on, as the table's entries have it: "a.png.JPG" is looked up
  // as ".JPG".
  return dot == std::string_view::npos ? Format::kUnknown : format_by_extension(name.substr(dot));
}

}  // namespace vx::imaging
