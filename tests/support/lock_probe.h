// The index read locks this process holds, as another process sees them (a process never sees
// its own record locks), for tests of the table driver on POSIX.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace vx::testing {

// The kind of lock (F_RDLCK, F_WRLCK, or F_UNLCK for none) this process holds on a byte range,
// as another process sees it: a process never sees its own locks.
inline int lock_held_by_me(const std::string& path, uint64_t start, uint64_t length) {
  const pid_t me = ::getpid();
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_RDWR);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = static_cast<off_t>(start);
    probe.l_len = static_cast<off_t>(length);
    short found = F_UNLCK;
    if (fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_pid == me) found = probe.l_type;
    (void)!::write(pipe_fds[1], &found, sizeof found);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  short found = -1;
  (void)!::read(pipe_fds[0], &found, sizeof found);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return found;
}

// The read lock of the default scheme: byte 1,000,000,000, shared.
inline bool holds_shared_read_lock(const std::string& path) {
  return lock_held_by_me(path, 1000000000, 1) == F_RDLCK;
}

// The read lock of large-file indexes: one byte of the pool above the base, shared, or the base
// itself, exclusive.
inline constexpr uint64_t kLargeLockBase = 0x7FFFFFFF00000001ULL;
inline bool holds_large_file_read_lock(const std::string& path) {
  const int pool = lock_held_by_me(path, kLargeLockBase + 1, 0x10000);
  const int base = lock_held_by_me(path, kLargeLockBase, 1);
  return (pool == F_RDLCK && base == F_UNLCK) || (pool == F_UNLCK && base == F_WRLCK);
}

}  // namespace vx::testing
