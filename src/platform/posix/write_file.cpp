// Writing a whole file that no other process may open meanwhile.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/os.h"
#include "platform/platform.h"
#include "platform/posix/native_path.h"

namespace vx::platform {

size_t os::write_some(intptr_t handle, std::string_view bytes) {
  const int fd = static_cast<int>(handle);
  size_t done = 0;
  while (done < bytes.size()) {
    const std::ptrdiff_t allowed = os::write_allowance(bytes.substr(done));
    if (allowed < 0) break;
    const ssize_t n = ::write(fd, bytes.data() + done, static_cast<size_t>(allowed));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

bool os::write_whole_file(std::string_view path, std::string_view text, char trailer) {
  const std::string name = native_path(path);
  // A file without any write permission is read-only, even to a superuser.
  struct stat st;
  if (::stat(name.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return false;
  }
  // Not O_TRUNC: a file another process holds must be left as it was, so the lock comes first.
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  // Only a plain file is emptied and rewritten (a device or a pipe of that name is not).
  struct stat opened;
  if (locked != 0 || ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
      (opened.st_size != 0 && ::ftruncate(fd, 0) != 0)) {
    ::close(fd);
    return false;
  }
  // Emptied first, then everything in one write with the end mark last: a run cut short at any
  // point leaves an empty file or a head without its end mark, never a new head on an old tail.
  std::string whole;
  whole.reserve(text.size() + 1);
  whole.append(text).push_back(trailer);
  const size_t written = os::write_some(fd, whole);
  // A share may say only at the close that the bytes did not all reach the file.
  const bool closed = ::close(fd) == 0 || errno == EINTR;
  return written == whole.size() && closed;
}

}  // namespace vx::platform
