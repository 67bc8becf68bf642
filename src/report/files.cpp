/*
 * Joins and splits paths, turns a user's name into a file name of few kinds of bytes, and words
 * system error codes for a person. The later functions build on the earlier ones: not_a_folder_why
 * asks names_a_file, which splits with folder_and_name, and write_output words its failure with
 * write_failure. Nothing is kept between calls.
 */
#include "report/files.h"

#include "platform/platform.h"
#include "report/hex.h"
#include "report/sha256.h"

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
  // The separator stays with the folder, so "/x" gives "/" and not an empty folder; "/" itself
  // gives "/" and an empty name.
  const size_t cut = path.find_last_of("/\\");
  if (cut == std::string_view::npos) return {".", std::string(path)};
  return {std::string(path.substr(0, cut + 1)), std::string(path.substr(cut + 1))};
}

std::string spelled_name(std::string_view name, std::string_view kept, size_t most) {
  std::string out;
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    // Capitals are escaped too: "A" becomes "_41", so names that differ only in case stay apart
    // where the file system ignores case.
    if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || c == '-' ||
        kept.find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '_';
      append_hex(out, b);
    }
  }
  if (out.size() > most) {
    // "~" is no byte of a spelling (it is _7E there), so a cut name meets no whole one.
    const std::string hash = sha256_hex(name);
    // With most at 160 and a hash of 64 digits, 95 bytes stay readable. The subtraction is
    // unsigned, so most must be at least 65.
    out.resize(most - hash.size() - 1);
    // An escape cut in two would read as another byte.
    const size_t escape = out.rfind('_');
    // A whole escape takes three bytes: a tail of "_4" is dropped, while "_41" stays.
    if (escape != std::string::npos && escape + 3 > out.size()) out.resize(escape);
    out += '~' + hash;
  }
  return out;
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

bool names_a_file(std::string_view path) {
  const auto [parent, name] = folder_and_name(path);
  int os_error = 0;
  const platform::FolderHandle holder = platform::FolderHandle::open(parent, &os_error);
  // A parent that cannot be opened counts as no file, so not_a_folder_why then says "folder not
  // found".
  if (!holder.is_open()) return false;
  const platform::EntryKind kind = holder.look(name).kind;
  return kind == platform::EntryKind::kPlainFile || kind == platform::EntryKind::kOther;
}

std::string not_a_folder_why(std::string_view path) {
  return names_a_file(path) ? "not a folder" : "folder not found";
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

bool write_output(std::string_view bytes, std::string* failure) {
  // Preset so that write_failure has a code to word even if the call sets none.
  int os_error = platform::kGeneralFailure;
  if (platform::write_stdout(bytes, &os_error)) return true;
  *failure = "standard output cannot be written (" + write_failure(os_error) + ")";
  return false;
}

std::string read_failure(const dbfntx::Status& status) {
  return "read error (system code " + std::to_string(status.os_code()) + ")";
}

}  // namespace vx::report
