#include "pictures/fixes.h"

#include <algorithm>

#include "platform/names.h"

namespace vx::pictures {
namespace {

bool one_of(std::string_view name, const PictureNames& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The name as the item's reference is written, with the extension of the same kind: names[0]
// (".jpg") or names[3] (".png"); empty for any other extension.
std::string as_written(std::string_view extension, const PictureNames& names) {
  std::string lower;
  for (char c : extension) lower += platform::fold_ascii(c);
  if (lower == ".jpg" || lower == ".jpeg") return names[0];
  if (lower == ".png") return names[3];
  return std::string();
}

}  // namespace

// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9, in any letter case, alone or before an
// extension ("nul.jpg"), trailing blanks aside: Windows opens the device, not a file.
bool device_name(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
    if (platform::ascii_iequal(stem, device)) return true;
  }
  return stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9' &&
         (platform::ascii_iequal(stem.substr(0, 3), "COM") ||
          platform::ascii_iequal(stem.substr(0, 3), "LPT"));
}

bool plain_name(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || device_name(name)) return false;
  if (name.back() == '.' || name.back() == ' ') return false;
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return false;
    if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) return false;
  }
  return true;
}

constexpr std::string_view kCopySuffix = ".vorlix-copy";

bool temporary_copy_name(std::string_view name) {
  return name.starts_with('~') && name.ends_with(kCopySuffix);
}

std::string temporary_copy_for(std::string_view name, std::string_view run) {
  return "~" + std::string(name) + "." + std::string(run) + std::string(kCopySuffix);
}

std::string fixed_name(NearMiss kind, std::string_view file_name, const PictureNames& names,
                       std::string* why) {
  switch (kind) {
    case NearMiss::kHidden:
      *why = "a hidden file: whether it is hidden on purpose is for a person to say";
      return std::string();
    case NearMiss::kFolder:
      *why = "a folder has the picture's name";
      return std::string();
    case NearMiss::kNotPlainFile:
      *why = "not a plain file (a device, a pipe or a broken link)";
      return std::string();
    case NearMiss::kNone:
      *why = "not a near miss";
      return std::string();
    default:
      break;
  }
  std::string name(file_name);
  std::erase(name, ' ');
  if (one_of(name, names)) return name;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    *why = "no picture extension";
    return std::string();
  }
  const std::string stem = name.substr(0, dot);
  const std::string extension = name.substr(dot);
  const bool doubled = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
    return platform::ascii_iequal(stem, n);
  });
  if (doubled) {
    // AB12.jpg.jpg: the inner name is the picture's; the outer extension goes.
    if (one_of(stem, names)) return stem;
    return as_written(stem.substr(stem.rfind('.')), names);
  }
  std::string fixed = as_written(extension, names);
  if (fixed.empty()) {
    *why = "a " + extension + " picture: it needs converting to JPEG or PNG, not a new name";
  }
  return fixed;
}

}  // namespace vx::pictures
