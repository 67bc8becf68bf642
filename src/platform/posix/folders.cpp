// Folder services on POSIX: the folder-exists test, the file test and the current directory.
//
// Paths have no length limit of our own here: a path too long for the system fails its look-up
// and the test answers false, like any other refused look-up.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/names.h"
#include "platform/os.h"
#include "platform/platform.h"
#include "platform/posix/native_path.h"

namespace vx::platform {
namespace {

enum class Seen { kRegular, kFolder, kOther };

// What the entry is after following a link; a broken link is neither file nor folder.
Seen entry_kind(int dir_fd, const dirent& entry) {
#ifdef DT_REG
  if (entry.d_type == DT_REG) return Seen::kRegular;
  if (entry.d_type == DT_DIR) return Seen::kFolder;
#endif
  struct stat st;
  if (::fstatat(dir_fd, entry.d_name, &st, 0) != 0) return Seen::kOther;
  if (S_ISREG(st.st_mode)) return Seen::kRegular;
  return S_ISDIR(st.st_mode) ? Seen::kFolder : Seen::kOther;
}

// POSIX has no hidden or system marks: a name beginning with "." is hidden, and an entry that is
// not a regular file after following a link (folder, device, pipe, socket, broken link) is system.
bool counts_as_file(std::string_view name, const struct stat& st) {
  return name[0] != '.' && S_ISREG(st.st_mode);
}

bool counts_as_file(int dir_fd, const dirent& entry) {
  return entry.d_name[0] != '.' && entry_kind(dir_fd, entry) == Seen::kRegular;
}

}  // namespace

bool os::folder_exists(std::string_view path) {
  struct stat st;
  return ::stat(native_path(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A name without wildcards is looked up directly, one round trip on a network share, and matches
// as the file system matches names: in any letter case where it ignores case. A name with
// wildcards is matched against the folder's listing, byte for byte.
bool os::file_matches(std::string_view path) {
  const std::string native = native_path(path);
  const size_t slash = native.rfind('/');
  std::string folder;
  std::string_view name;
  if (slash == std::string::npos) {
    folder = ".";
    name = native;
  } else {
    folder = native.substr(0, slash + 1);  // keeps "/" for a name at the root
    name = std::string_view(native).substr(slash + 1);
  }
  if (folder.find_first_of("*?") != std::string::npos) return false;
  if (name.empty()) return false;

  if (name.find_first_of("*?") == std::string_view::npos) {
    struct stat st;
    return ::stat(native.c_str(), &st) == 0 && counts_as_file(name, st);
  }

  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  const int dir_fd = ::dirfd(dir);
  bool found = false;
  while (!found) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;  // end of folder or a read error: nothing more to find
    found = wildcard_match(name, entry->d_name) && counts_as_file(dir_fd, *entry);
  }
  ::closedir(dir);
  return found;
}

bool os::change_dir(std::string_view path) { return ::chdir(native_path(path).c_str()) == 0; }

CurrentDir current_dir() {
  CurrentDir dir;
  std::string buf(256, '\0');
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return dir;  // current folder removed or unreadable: empty path
    buf.resize(buf.size() * 2);
  }
  buf.resize(buf.find('\0'));
  for (char& c : buf) {
    if (c == '/') c = '\\';
  }
  dir.path = std::move(buf);
  return dir;
}

std::optional<std::vector<FolderEntry>> os::list_folder(std::string_view path) {
  DIR* dir = ::opendir(native_path(path).c_str());
  if (dir == nullptr) return std::nullopt;
  const int dir_fd = ::dirfd(dir);
  std::vector<FolderEntry> entries;
  while (const dirent* entry =
             ::readdir(dir)) {  // a read error ends the listing, as it ends a search
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const Seen kind = entry_kind(dir_fd, *entry);
    FolderEntry e;
    e.name = std::string(name);
    e.hidden = name[0] == '.';
    e.folder = kind == Seen::kFolder;
    e.plain_file = !e.hidden && kind == Seen::kRegular;
#ifdef DT_LNK
    e.link = entry->d_type == DT_LNK;
    if (entry->d_type == DT_UNKNOWN)
#endif
    {
      struct stat st;
      e.link =
          ::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    }
    entries.push_back(std::move(e));
  }
  ::closedir(dir);
  return entries;
}

bool os::folder_ignores_case(std::string_view path, const std::vector<FolderEntry>& entries) {
  const std::optional<std::string> flipped = case_probe_name(entries);
  if (!flipped) return false;
  std::string probe = native_path(path);
  if (!probe.empty() && probe.back() != '/') probe += '/';
  struct stat st;
  return ::lstat((probe + *flipped).c_str(), &st) == 0;
}

// A name with wildcards is searched for in the listing byte for byte; any other name is looked up
// by the file system, which finds it in any letter case where it ignores case.
bool os::name_matches(std::string_view last_part, std::string_view name, bool ignores_case) {
  if (has_wildcard(last_part)) return wildcard_match(last_part, name);
  return ignores_case ? ascii_iequal(last_part, name) : last_part == name;
}

bool os::wildcards_ignore_case(bool) { return false; }

}  // namespace vx::platform
