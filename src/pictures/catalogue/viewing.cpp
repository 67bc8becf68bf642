#include "pictures/catalogue/viewing.h"

namespace vx::pictures {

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

std::string content_mismatch(std::string_view name, std::string_view bytes) {
  const imaging::Format content = imaging::sniff(bytes);
  if (content == imaging::Format::kEmpty) return "empty file";
  if (content == imaging::Format::kUnknown) return "not a picture";
  if (content == imaging::format_by_name(name)) return std::string();
  const std::string_view extension = name.substr(std::min(name.rfind('.'), name.size()));
  return std::string(imaging::format_name(content)) + " content under a " +
         (extension.empty() ? std::string("name without an extension")
                            : std::string(extension) + " name");
}

Viewing judge_picture(std::string_view name, std::string_view bytes, imaging::Codec& codec) {
  Viewing v;
  v.why = content_mismatch(name, bytes);
  if (!v.why.empty()) return v;
  imaging::Size size;
  v.viewable = codec.decode(bytes, &size, &v.why);
  return v;
}

}  // namespace vx::pictures
