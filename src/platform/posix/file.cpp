// Files shared with other programs, on POSIX.
//
// POSIX has no share modes, so they are emulated the way the other xBase programs on Linux do it:
// right after open(), a whole-file BSD flock() that does not wait, LOCK_SH for a shared open and
// LOCK_EX for an exclusive one. A refused flock is a sharing violation (32). Because both sides
// use the same emulation, an exclusive holder elsewhere keeps us out and our shared open keeps
// their exclusive open out, while two shared holders coexist.
//
// Byte-range locks (the index read lock) are fcntl() record locks. Two pitfalls of those shape
// this file:
//  - they belong to the process, not to the descriptor, and closing ANY descriptor of a file
//    drops every record lock the process holds on it. So the process keeps one descriptor per
//    file (device and inode), counts its users, and closes it only when the last user closes;
//    a second open of a file looks the file up with stat() first and never opens a second
//    descriptor to find out that it is the same file.
//  - a process never conflicts with its own record locks, so in-process exclusion is done here:
//    a second open of a file already open conflicts (32) when either open is exclusive.
//
// Only plain files are opened: a pipe, a device or a socket at a table's name is refused
// (kNotPlainFile), and the open itself never waits (O_NONBLOCK), since a pipe's would wait for a
// writer that may never come.
//
// flock() locks belong to the open file description, and the descriptor is opened with
// O_CLOEXEC, so a program we start neither inherits nor keeps our share lock.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/held_locks.h"
#include "platform/os.h"
#include "platform/platform.h"
#include "platform/posix/flock.h"
#include "platform/posix/native_path.h"

namespace vx::platform {
namespace {

struct OpenFile {
  dev_t device;
  ino_t inode;
  int fd;
  int users;
  bool exclusive;
  bool read_only;  // record locks on a read-only descriptor can only be shared
};

std::vector<OpenFile>& open_files() {
  static std::vector<OpenFile> files;
  return files;
}

OpenFile* find_by_inode(dev_t device, ino_t inode) {
  for (OpenFile& f : open_files()) {
    if (f.device == device && f.inode == inode) return &f;
  }
  return nullptr;
}

OpenFile* find_by_fd(int fd) {
  for (OpenFile& f : open_files()) {
    if (f.fd == fd) return &f;
  }
  return nullptr;
}

// The folder part of a path ("." when there is none).
std::string parent_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The DOS-style code for a failed open of an existing-file path.
int open_error_code(int err, const std::string& path) {
  switch (err) {
    case ENOENT: {
      // A missing file in an existing folder is "file not found"; a missing folder on the way is
      // "path not found", as the other systems report it.
      struct stat st;
      const std::string parent = parent_of(path);
      if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
      return kFileNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case ETXTBSY:
    case EWOULDBLOCK:
      return kSharingViolation;
    case ENXIO:
      return kNotPlainFile;  // a socket, or a device with nothing behind it
    default:
      // EACCES, EPERM, EROFS, EISDIR and everything else: the open was refused.
      return kAccessDenied;
  }
}

// The DOS-style code for a failed read or lock.
int io_error_code(int err) {
  switch (err) {
    case EAGAIN:
    case EACCES:
    case EDEADLK:
    case ENOLCK:
      return kLockViolation;
    case EBADF:
      return 6;  // invalid handle
    case EINVAL:
    case EOVERFLOW:
      return 87;  // invalid parameter
    default:
      return kReadFault;
  }
}

void set_error(int* os_error, int code) {
  if (os_error != nullptr) *os_error = code;
}

bool set_record_lock(int fd, uint64_t offset, uint64_t length, short type, bool wait,
                     int* os_error = nullptr) {
  // Offsets beyond the signed range cannot be expressed to fcntl.
  if (offset > static_cast<uint64_t>(INT64_MAX) || length > static_cast<uint64_t>(INT64_MAX)) {
    set_error(os_error, io_error_code(EINVAL));
    return false;
  }
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  int rc;
  do {
    rc = ::fcntl(fd, wait ? F_SETLKW : F_SETLK, &fl);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) set_error(os_error, io_error_code(errno));
  return rc == 0;
}

}  // namespace

intptr_t os::open_file(std::string_view path, Share share, int* os_error, bool read_only) {
  if (path.empty()) {
    *os_error = kFileNotFound;
    return -1;
  }
  const std::string native = native_path(path);
  const bool exclusive = share == Share::kExclusive;

  // Already open in this process: share its descriptor, or refuse when either side is exclusive.
  // A pipe, a device or a socket is refused before it is opened at all: opening some devices does
  // something.
  struct stat st;
  if (::stat(native.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      *os_error = kNotPlainFile;
      return -1;
    }
    if (OpenFile* known = find_by_inode(st.st_dev, st.st_ino)) {
      if (known->exclusive || exclusive) {
        *os_error = kSharingViolation;
        return -1;
      }
      ++known->users;
      return known->fd;
    }
  }

  // Without waiting: a pipe put there since the look above would hold a blocking open until
  // someone writes to it. What was opened is then judged on the descriptor itself.
  int fd;
  do {
    fd =
        ::open(native.c_str(), (read_only ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *os_error = open_error_code(errno, native);
    return -1;
  }
  const bool looked = ::fstat(fd, &st) == 0;
  if (!looked || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *os_error = looked && !S_ISDIR(st.st_mode) ? kNotPlainFile : kAccessDenied;
    return -1;
  }
  // Reads of a plain file never wait anyway; the flag goes so that nothing depends on it.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (retry_flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    *os_error = err == EWOULDBLOCK ? kSharingViolation : kAccessDenied;
    return -1;
  }
  open_files().push_back({st.st_dev, st.st_ino, fd, 1, exclusive, read_only});
  return fd;
}

void File::close() {
  if (handle_ < 0) return;
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  OpenFile* known = find_by_fd(fd);
  if (known && --known->users > 0) return;
  if (known) {
    auto& files = open_files();
    files.erase(files.begin() + (known - files.data()));
  }
  // Closing the last descriptor drops the share lock and every record lock of the file.
  held_locks::closed(fd);
  ::close(fd);
}

std::optional<uint64_t> File::size() const {
  struct stat st;
  if (handle_ < 0 || ::fstat(static_cast<int>(handle_), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

std::optional<size_t> File::read_at(uint64_t offset, void* buffer, size_t n, int* os_error) const {
  if (handle_ < 0 || offset > static_cast<uint64_t>(INT64_MAX)) {
    set_error(os_error, io_error_code(handle_ < 0 ? EBADF : EINVAL));
    return std::nullopt;
  }
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < n) {
    const ssize_t got =
        ::pread(static_cast<int>(handle_), out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      set_error(os_error, io_error_code(errno));
      return std::nullopt;
    }
    if (got == 0) break;  // end of file
    done += static_cast<size_t>(got);
  }
  return done;
}

bool File::lock(uint64_t offset, uint64_t length, LockMode mode, bool wait, int* os_error) {
  if (handle_ < 0) {
    set_error(os_error, io_error_code(EBADF));
    return false;
  }
  const int fd = static_cast<int>(handle_);
  const OpenFile* known = find_by_fd(fd);
  const bool shared = mode == LockMode::kShared || (known && known->read_only);
  if (!set_record_lock(fd, offset, length, shared ? F_RDLCK : F_WRLCK, wait, os_error)) {
    return false;
  }
  held_locks::locked(handle_, offset, length);
  return true;
}

bool File::unlock(uint64_t offset, uint64_t length) {
  if (handle_ < 0) return false;
  held_locks::unlocked(handle_, offset, length);
  return set_record_lock(static_cast<int>(handle_), offset, length, F_UNLCK, false);
}

bool File::close_lets_go_of_locks() const {
  const OpenFile* known = handle_ < 0 ? nullptr : find_by_fd(static_cast<int>(handle_));
  return known != nullptr && known->users == 1;
}

}  // namespace vx::platform
