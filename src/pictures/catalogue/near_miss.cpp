#include "pictures/catalogue/near_miss.h"

#include <algorithm>

#include "platform/names.h"
#include "report/part_file.h"

namespace vx::pictures {
namespace {

bool one_of(std::string_view name, const PictureNames& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether Windows opens a device for the name, by the platform's one rule (CON, NUL, COM1.jpg,
// ...): each byte is taken as the character of its number, so that Windows-1252's small digits
// (bytes B9, B2 and B3) count, as the name there would.
bool device_name(std::string_view name) {
  std::wstring wide;
  for (const char c : name) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return platform::reserved_device_name(wide);
}

}  // namespace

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

std::string folded_name(std::string_view name) {
  std::string out;
  for (char c : name) out += platform::fold_ascii(c);
  return out;
}

std::string not_converted(std::string_view refused) {
  return "it is not converted (" + std::string(refused) + "): left for a person";
}

bool fixable_kind(NearMiss kind) {
  switch (kind) {
    case NearMiss::kHidden:
    case NearMiss::kFolder:
    case NearMiss::kNotPlainFile:
    case NearMiss::kNone:
      return false;
    default:
      return true;
  }
}

std::string fixed_name(NearMiss kind, std::string_view file_name, imaging::Format content,
                       const PictureNames& names, std::string* why, char* convert) {
  *convert = 0;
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
  switch (content) {
    case imaging::Format::kEmpty:
      *why = "an empty file, no picture";
      return std::string();
    case imaging::Format::kUnknown:
      *why = "not a picture: it holds no picture format known";
      return std::string();
    case imaging::Format::kJpeg:
    case imaging::Format::kPng:
      break;
    default:
      // The caller shows JPEG and PNG alone: the picture is written anew as a PNG.
      *convert = 1;
      return names[3];
  }
  // The new name keeps what the file's name already has right, and takes the extension of what
  // it holds: PNG bytes in AB12.jpg.png become AB12.png, not AB12.jpg.
  const std::string wanted = content == imaging::Format::kJpeg ? ".jpg" : ".png";
  const auto holds = [&](const std::string& name) {
    return name.ends_with(wanted) && one_of(name, names);
  };
  std::string name(file_name);
  std::erase(name, ' ');
  if (holds(name)) return name;
  const size_t dot = name.rfind('.');
  // AB12.jpg.jpg: the inner name is the picture's; the outer extension goes.
  if (dot != std::string::npos && holds(name.substr(0, dot))) return name.substr(0, dot);
  return content == imaging::Format::kJpeg ? names[0] : names[3];
}

std::string near_key(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  for (char c : name) {
    if (c != ' ') key += platform::fold_ascii(c);
  }
  key.erase(0, std::min(key.size(), key.find_first_not_of('.')));
  for (bool cut = true; cut;) {
    cut = false;
    for (const imaging::PictureExtension& known : imaging::kPictureExtensions) {
      const std::string_view extension = known.extension;
      if (key.size() > extension.size() && key.ends_with(extension)) {
        key.resize(key.size() - extension.size());
        cut = true;
      }
    }
  }
  return key;
}

bool picture_file_name(std::string name) {
  std::erase(name, ' ');
  const size_t dot = name.rfind('.');
  return dot != std::string::npos &&
         imaging::format_by_extension(std::string_view(name).substr(dot)) !=
             imaging::Format::kUnknown;
}

NearMiss classify(const platform::FolderEntry& e, const std::string& reference,
                  const PictureNames& names) {
  // A copy cut short on its way to a picture's name is no near miss of that name.
  if (report::is_part_name(e.name)) return NearMiss::kNone;
  const auto any_name = [&](std::string_view name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& c) { return platform::ascii_iequal(name, c); });
  };
  if (e.folder) return any_name(e.name) ? NearMiss::kFolder : NearMiss::kNone;
  if (e.hidden) {
    // Hidden by its mark, or on POSIX by a dot put before the name.
    const bool named = any_name(e.name) || (e.name[0] == '.' && any_name(e.name.substr(1)));
    return named ? NearMiss::kHidden : NearMiss::kNone;
  }
  if (!e.plain_file) return any_name(e.name) ? NearMiss::kNotPlainFile : NearMiss::kNone;
  std::string name = e.name;
  const bool blanks = name.find(' ') != std::string::npos;
  if (blanks) std::erase(name, ' ');
  const size_t dot = name.rfind('.');
  NearMiss kind = NearMiss::kNone;
  if (dot != std::string::npos &&
      imaging::format_by_extension(name.substr(dot)) != imaging::Format::kUnknown) {
    const std::string_view stem = std::string_view(name).substr(0, dot);
    const std::string_view extension = std::string_view(name).substr(dot);
    if (any_name(stem)) {
      kind = NearMiss::kDoubledExtension;
    } else if (platform::ascii_iequal(stem, reference)) {
      // The extensions are always tried in lower case, so ".JPG" is another extension.
      const bool tried = extension == ".jpg" || extension == ".png";
      kind = tried ? NearMiss::kLetterCase : NearMiss::kExtension;
    }
  }
  if (kind == NearMiss::kNone) return kind;
  return blanks ? NearMiss::kBlanks : kind;
}

}  // namespace vx::pictures
