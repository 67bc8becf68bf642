// Renaming, copying and removing files, for the picture report's fixes. Nothing here replaces an
// existing file: a rename refuses an existing target in the same system call that renames (Linux's
// renameat2 with RENAME_NOREPLACE), and a copy creates its target new (O_EXCL).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/os.h"
#include "platform/platform.h"
#include "platform/posix/native_path.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace vx::platform {
namespace {

int dos_code(int err) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kAccessDenied;
    case EEXIST:
    case ENOTEMPTY:
      return kFileExists;
    case EBUSY:
    case ETXTBSY:
      return kSharingViolation;
    default:
      return kGeneralFailure;
  }
}

bool failed(int* os_error) {
  *os_error = dos_code(errno);
  return false;
}

bool write_all(int fd, std::string_view bytes) { return os::write_some(fd, bytes) == bytes.size(); }

}  // namespace

bool os::rename_no_replace(std::string_view from, std::string_view to, int* os_error) {
  const std::string f = native_path(from);
  const std::string t = native_path(to);
#ifdef SYS_renameat2
  if (::syscall(SYS_renameat2, AT_FDCWD, f.c_str(), AT_FDCWD, t.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  // A file system without the flag (some network clients) says EINVAL; ENOSYS an old kernel.
  if (errno != EINVAL && errno != ENOSYS) return failed(os_error);
#endif
  // Where the flag is not known: a hard link makes the new name only where there is none, then
  // the old name goes. A file system without hard links refuses, and nothing is renamed.
  if (::link(f.c_str(), t.c_str()) != 0) return failed(os_error);
  if (::unlink(f.c_str()) != 0) {
    const int err = errno;
    ::unlink(t.c_str());
    *os_error = dos_code(err);
    return false;
  }
  return true;
}

bool os::copy_to_new(std::string_view from, std::string_view to, int* os_error) {
  const int in = ::open(native_path(from).c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return failed(os_error);
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    *os_error = kAccessDenied;
    return false;
  }
  const std::string target = native_path(to);
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    *os_error = dos_code(err);
    return false;
  }
  std::string buffer(size_t{1} << 16, '\0');
  int err = 0;
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (n > 0 && !write_all(out, std::string_view(buffer.data(), size_t(n))))) {
      err = errno != 0 ? errno : EIO;  // a write of nothing sets none
      break;
    }
    if (n == 0) break;
  }
  // On the disk before the rename that gives it the picture's name.
  if (err == 0 && ::fsync(out) != 0) err = errno;
  if (::close(out) != 0 && err == 0) err = errno;
  ::close(in);
  if (err != 0) {
    ::unlink(target.c_str());  // made by us, above: never someone else's
    *os_error = dos_code(err);
    return false;
  }
  return true;
}

bool os::remove_file(std::string_view path, int* os_error) {
  return ::unlink(native_path(path).c_str()) == 0 || failed(os_error);
}

bool os::make_folder(std::string_view path, int* os_error) {
  if (::mkdir(native_path(path).c_str(), 0777) == 0) return true;
  // A missing parent, as Windows says it.
  *os_error = errno == ENOENT ? kPathNotFound : dos_code(errno);
  return false;
}

bool os::write_to_file(std::string_view path, std::string_view bytes, WriteAt at, int* os_error) {
  int flags = O_WRONLY | O_CLOEXEC;
  switch (at) {
    case WriteAt::kNewFile:
      flags |= O_APPEND | O_CREAT | O_EXCL;
      break;
    case WriteAt::kEnd:
      flags |= O_APPEND;
      break;
    case WriteAt::kEmptied:
      flags |= O_CREAT | O_TRUNC;
      break;
  }
  const int fd = ::open(native_path(path).c_str(), flags, 0666);
  if (fd < 0) return failed(os_error);
  // A record of steps is on the disk before the step it records is taken.
  const bool ok = write_all(fd, bytes) && (at == WriteAt::kEmptied || ::fsync(fd) == 0);
  const int err = errno;
  ::close(fd);
  if (!ok) *os_error = dos_code(err);
  return ok;
}

std::string name_for_url(std::string_view name) { return std::string(name); }

}  // namespace vx::platform
