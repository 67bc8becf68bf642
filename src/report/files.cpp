#include "report/files.h"

#include "platform/platform.h"

namespace vx::report {

std::string join_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  return path + std::string(name);
}

std::string join_as_given(std::string_view folder, std::string_view name) {
  const bool ends = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
  const char* separator = folder.find('\\') != std::string_view::npos ? "\\" : "/";
  return std::string(folder) + (ends ? "" : separator) + std::string(name);
}

std::pair<std::string, std::string> folder_and_name(std::string_view path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  const size_t cut = path.find_last_of("/\\");
  if (cut == std::string_view::npos) return {".", std::string(path)};
  return {std::string(path.substr(0, cut + 1)), std::string(path.substr(cut + 1))};
}

std::string open_failure(int os_code) {
  switch (os_code) {
    case platform::kFileNotFound:
      return "file not found";
    case platform::kPathNotFound:
      return "folder not found";
    case platform::kAccessDenied:
      return "access denied";
    case platform::kSharingViolation:
      return "held exclusively by another program";
    case platform::kFileExists:
      return "a file of that name exists";
    case platform::kIsLink:
      return "a link, which no change follows: left for a person";
    case platform::kNotPlainFile:
      return "not a plain file (a folder, a pipe or a device)";
    case platform::kNameNotAsItStands:
      return "a name Windows cannot open as it stands (a trailing dot or blank, or a character it "
             "refuses)";
    case platform::kDeviceName:
      return "a name Windows keeps for a device";
    default:
      return "cannot be opened (system code " + std::to_string(os_code) + ")";
  }
}

std::string write_failure(int os_code) {
  switch (os_code) {
    case platform::kAccessDenied:
      return "access denied";
    case platform::kGeneralFailure:
      return "a write failed: the disk may be full";
    default:
      return "a write failed (system code " + std::to_string(os_code) + ")";
  }
}

std::string read_failure(const dbfntx::Status& status) {
  return "read error (system code " + std::to_string(status.os_code()) + ")";
}

}  // namespace vx::report
