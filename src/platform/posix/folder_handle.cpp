// Changing files below a folder descriptor, for the picture fixes and the gallery.
//
// Every name is looked up in an open folder descriptor (the *at calls), with O_NOFOLLOW on each
// open, so that a link put in place of a checked name is refused rather than followed, and a
// folder renamed meanwhile takes our descriptor with it. Nothing replaces a file but a rename the
// caller asks for by replace: renameat2 with RENAME_NOREPLACE refuses an existing target in the
// same system call that renames, and files are made with O_CREAT | O_EXCL, which a link of that
// name refuses too.
//
// A file is opened only after lstat has found a plain file there, and then with O_NONBLOCK (a pipe
// put there meanwhile opens at once instead of waiting for a writer) and checked again through
// the descriptor, so that nothing we open can make us wait or talk to a device.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>

#include <cerrno>
#include <string>

#include "platform/os.h"
#include "platform/platform.h"
#include "platform/posix/flock.h"
#include "platform/posix/native_path.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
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
    case ELOOP:
      return kIsLink;  // O_NOFOLLOW met a link
    case EISDIR:
      return kNotPlainFile;
    default:
      return kGeneralFailure;
  }
}

bool failed(int* os_error) {
  *os_error = dos_code(errno);
  return false;
}

int fd_of(intptr_t handle) { return static_cast<int>(handle); }

std::string c_name(std::string_view name) { return std::string(name); }

EntryInfo info_of(const struct stat& st) {
  EntryInfo info;
  info.kind = S_ISREG(st.st_mode)   ? EntryKind::kPlainFile
              : S_ISDIR(st.st_mode) ? EntryKind::kFolder
              : S_ISLNK(st.st_mode) ? EntryKind::kLink
                                    : EntryKind::kOther;
  info.id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  info.size = info.kind == EntryKind::kPlainFile ? static_cast<uint64_t>(st.st_size) : 0;
  info.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  info.changed = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return info;
}

// Why an entry that is no plain file cannot be opened as one.
int not_plain(EntryKind kind) { return kind == EntryKind::kLink ? kIsLink : kNotPlainFile; }

// The program's own file `from` put in the place of `to`. Where the file system can, the two
// are exchanged and the old one then removed: ext4 puts a file renamed over another on the disk
// at once (so that a crash cannot leave it empty), which made a gallery of ten thousand pages wait
// on the disk; an exchange is as atomic and does not.
bool replace_own(int dir, const std::string& from, const std::string& to, int* os_error) {
#ifdef SYS_renameat2
  if (::syscall(SYS_renameat2, dir, from.c_str(), dir, to.c_str(), RENAME_EXCHANGE) == 0) {
    return ::unlinkat(dir, from.c_str(), 0) == 0 || failed(os_error);
  }
  // ENOENT: no file `to` to exchange with; EINVAL or ENOSYS: no exchange here.
  if (errno != ENOENT && errno != EINVAL && errno != ENOSYS) return failed(os_error);
#endif
  return ::renameat(dir, from.c_str(), dir, to.c_str()) == 0 || failed(os_error);
}

}  // namespace

intptr_t os::open_folder(std::string_view path, int* os_error) {
  const int fd = ::open(native_path(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *os_error = errno == ENOENT ? kPathNotFound : dos_code(errno);
    return -1;
  }
  return fd;
}

intptr_t os::folder_at(intptr_t folder, std::string_view name, int* os_error) {
  const std::string n = c_name(name);
  const int fd =
      ::openat(fd_of(folder), n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // O_DIRECTORY speaks first for a link (ENOTDIR): a second look tells a link from a file.
    const int err = errno;
    struct stat st;
    if ((err == ENOTDIR || err == ELOOP) &&
        ::fstatat(fd_of(folder), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      *os_error = kIsLink;
    } else {
      *os_error = err == ENOENT ? kPathNotFound : dos_code(err);
    }
    return -1;
  }
  return fd;
}

bool os::make_folder_at(intptr_t folder, std::string_view name, int* os_error) {
  if (::mkdirat(fd_of(folder), c_name(name).c_str(), 0777) == 0) return true;
  *os_error = errno == ENOENT ? kPathNotFound : dos_code(errno);
  return false;
}

EntryInfo os::look_at(intptr_t folder, std::string_view name) {
  struct stat st;
  if (::fstatat(fd_of(folder), c_name(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return EntryInfo();
  }
  return info_of(st);
}

std::optional<std::vector<std::string>> os::names_at(intptr_t folder) {
  // A descriptor of its own for the listing: closedir closes it, and ours stays open.
  const int fd = ::openat(fd_of(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

intptr_t os::open_file_at(intptr_t folder, std::string_view name, int* os_error, EntryInfo* info,
                          bool hold) {
  const std::string n = c_name(name);
  struct stat st;
  if (::fstatat(fd_of(folder), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    failed(os_error);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    *os_error = not_plain(info_of(st).kind);
    return -1;
  }
  const int fd =
      ::openat(fd_of(folder), n.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    failed(os_error);
    return -1;
  }
  // What was opened, which need not be what lstat saw.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *os_error = kNotPlainFile;
    ::close(fd);
    return -1;
  }
  // Held as File holds an exclusive open: a whole-file flock that does not wait.
  if (hold && retry_flock(fd, LOCK_EX | LOCK_NB) != 0) {
    *os_error = errno == EWOULDBLOCK ? kSharingViolation : dos_code(errno);
    ::close(fd);
    return -1;
  }
  *info = info_of(st);
  return fd;
}

std::optional<size_t> os::read_some(intptr_t file, char* buffer, size_t n, int* os_error) {
  for (;;) {
    const ssize_t got = ::read(fd_of(file), buffer, n);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) {
      failed(os_error);
      return std::nullopt;
    }
  }
}

// The owner is compared with the effective user: root, too, acts only on files of its own.
Writers os::writers_of(intptr_t file) {
  struct stat st;
  if (::fstat(fd_of(file), &st) != 0 || st.st_uid != ::geteuid()) return Writers::kAnotherOwner;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 ? Writers::kOthersToo : Writers::kOwnerAlone;
}

intptr_t os::create_at(intptr_t folder, std::string_view name, int* os_error, bool owner_alone) {
  const int fd =
      ::openat(fd_of(folder), c_name(name).c_str(),
               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, owner_alone ? 0600 : 0666);
  if (fd < 0) {
    failed(os_error);
    return -1;
  }
  return fd;
}

bool os::rename_at(intptr_t folder, std::string_view from, std::string_view to, bool replace,
                   int* os_error) {
  const int dir = fd_of(folder);
  const std::string f = c_name(from);
  const std::string t = c_name(to);
  struct stat st;
  if (::fstatat(dir, f.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return failed(os_error);
  if (!S_ISREG(st.st_mode)) {
    *os_error = not_plain(info_of(st).kind);
    return false;
  }
  if (replace) return replace_own(dir, f, t, os_error);
#ifdef SYS_renameat2
  if (::syscall(SYS_renameat2, dir, f.c_str(), dir, t.c_str(), RENAME_NOREPLACE) == 0) return true;
  // A file system without the flag (some network clients) says EINVAL; ENOSYS an old kernel.
  if (errno != EINVAL && errno != ENOSYS) return failed(os_error);
#endif
  // Where the flag is not known: a hard link makes the new name only where there is none, then
  // the old name goes. A file system without hard links refuses, and nothing is renamed.
  if (::linkat(dir, f.c_str(), dir, t.c_str(), 0) != 0) return failed(os_error);
  if (::unlinkat(dir, f.c_str(), 0) != 0) {
    const int err = errno;
    ::unlinkat(dir, t.c_str(), 0);
    *os_error = dos_code(err);
    return false;
  }
  return true;
}

bool os::remove_at(intptr_t folder, std::string_view name, int* os_error) {
  return ::unlinkat(fd_of(folder), c_name(name).c_str(), 0) == 0 || failed(os_error);
}

bool os::remove_folder_at(intptr_t folder, std::string_view name, int* os_error) {
  const std::string n = c_name(name);
  struct stat st;
  if (::fstatat(fd_of(folder), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return failed(os_error);
  if (!S_ISDIR(st.st_mode)) {
    *os_error = not_plain(info_of(st).kind);
    return false;
  }
  // Should a link take the folder's place meanwhile, AT_REMOVEDIR refuses it (ENOTDIR).
  return ::unlinkat(fd_of(folder), n.c_str(), AT_REMOVEDIR) == 0 || failed(os_error);
}

bool os::write_all(intptr_t file, std::string_view bytes, int* os_error) {
  errno = 0;
  if (os::write_some(file, bytes) == bytes.size()) return true;
  // A write that took nothing without an error is a full disk.
  *os_error = errno == 0 ? kGeneralFailure : dos_code(errno);
  return false;
}

bool os::flush_handle(intptr_t handle, bool, int* os_error) {
  return ::fsync(fd_of(handle)) == 0 || failed(os_error);
}

// The descriptor is gone whatever close() answers, so it is not tried again (EINTR included).
bool os::close_handle(intptr_t handle, bool, int* os_error) {
  if (::close(fd_of(handle)) == 0 || errno == EINTR) return true;
  if (os_error != nullptr) *os_error = dos_code(errno);
  return false;
}

std::string name_for_url(std::string_view name) { return std::string(name); }

}  // namespace vx::platform
