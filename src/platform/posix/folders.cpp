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

#include "platform/os.h"
#include "platform/platform.h"
#include "platform/posix/native_path.h"

namespace vx::platform {
namespace {

// Matches a name against a pattern in which "*" is any run of bytes (also none) and "?" exactly
// one byte; every other byte, "[" and "\" included, stands for itself, with letter case.
bool wildcard_match(std::string_view pattern, std::string_view name) {
  size_t p = 0;
  size_t n = 0;
  size_t star = std::string_view::npos;  // pattern position after the last "*" seen
  size_t star_n = 0;                     // name position that "*" was last tried to end at
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = ++p;
      star_n = n;
    } else if (star != std::string_view::npos) {
      // Let the last "*" swallow one more byte and try again from there.
      p = star;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// POSIX has no hidden or system marks: a name beginning with "." is hidden, and an entry that is
// not a regular file after following a link (folder, device, pipe, socket, broken link) is system.
bool counts_as_file(std::string_view name, const struct stat& st) {
  return name[0] != '.' && S_ISREG(st.st_mode);
}

bool counts_as_file(int dir_fd, const dirent& entry) {
  if (entry.d_name[0] == '.') return false;
#ifdef DT_REG
  if (entry.d_type == DT_REG) return true;
  if (entry.d_type == DT_DIR) return false;
#endif
  struct stat st;
  return ::fstatat(dir_fd, entry.d_name, &st, 0) == 0 && counts_as_file(entry.d_name, st);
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

}  // namespace vx::platform
