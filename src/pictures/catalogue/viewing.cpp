#include "pictures/catalogue/viewing.h"

#include <cctype>

namespace vx::pictures {

imaging::Format format_by_name(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return imaging::Format::kUnknown;
  std::string extension;
  for (char c : name.substr(dot)) {
    extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  static constexpr struct {
    std::string_view extension;
    imaging::Format format;
  } kExtensions[] = {
      {".jpg", imaging::Format::kJpeg},  {".jpeg", imaging::Format::kJpeg},
      {".jpe", imaging::Format::kJpeg},  {".png", imaging::Format::kPng},
      {".gif", imaging::Format::kGif},   {".bmp", imaging::Format::kBmp},
      {".webp", imaging::Format::kWebp}, {".tif", imaging::Format::kTiff},
      {".tiff", imaging::Format::kTiff},
  };
  for (const auto& known : kExtensions) {
    if (extension == known.extension) return known.format;
  }
  return imaging::Format::kUnknown;
}

std::optional<std::string> read_picture(const platform::FolderHandle& folder, std::string_view name,
                                        imaging::Hold& hold, int* os_error, std::string* why,
                                        platform::EntryInfo* info,
                                        const platform::EntryInfo* seen) {
  // Enough for the headers of nearly every picture; one whose headers lie further (a TIFF whose
  // directory follows its pixels) is held its file's bytes here and the rest by the codec.
  constexpr size_t kHead = size_t{64} << 10;
  const uint64_t total = hold.budget().total();
  why->clear();
  const platform::EntryInfo looked = seen != nullptr ? *seen : folder.look(name);
  if (looked.kind == platform::EntryKind::kPlainFile && looked.size > total) {
    *why = imaging::too_large_to_read(looked.size);
    return std::nullopt;
  }
  platform::EntryInfo read;
  std::optional<std::string> bytes = folder.read_file(name, os_error, &read, kHead);
  if (!bytes) return std::nullopt;
  // A file that grew since it was looked at is taken at the size it has now.
  if (read.size > total) {
    *why = imaging::too_large_to_read(read.size);
    return std::nullopt;
  }
  if (!imaging::hold_picture(hold, imaging::sniff(*bytes), *bytes, read.size, why)) {
    return std::nullopt;
  }
  if (bytes->size() == kHead) {
    bytes = folder.read_file(name, os_error, &read, static_cast<size_t>(total) + 1);
    if (!bytes) return std::nullopt;
    if (bytes->size() > total) {
      *why = imaging::too_large_to_read(bytes->size());
      return std::nullopt;
    }
  }
  if (info != nullptr) *info = read;
  return bytes;
}

Viewing judge_picture(std::string_view name, std::string_view bytes, imaging::Codec& codec) {
  Viewing v;
  v.content = imaging::sniff(bytes);
  if (v.content == imaging::Format::kEmpty) {
    v.why = "empty file";
    return v;
  }
  if (v.content == imaging::Format::kUnknown) {
    v.why = "not a picture";
    return v;
  }
  const imaging::Format promised = format_by_name(name);
  if (v.content != promised) {
    std::string_view extension = name.substr(std::min(name.rfind('.'), name.size()));
    v.why = std::string(imaging::format_name(v.content)) + " content under a " +
            (extension.empty() ? std::string("name without an extension")
                               : std::string(extension) + " name");
    return v;
  }
  imaging::Size size;
  if (!codec.decode(bytes, &size, &v.why)) return v;
  v.viewable = true;
  return v;
}

}  // namespace vx::pictures
