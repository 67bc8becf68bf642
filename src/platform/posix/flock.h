// The whole-file BSD lock that POSIX opens take to stand for a Windows sharing mode.
#pragma once

#include <sys/file.h>

#include <cerrno>

namespace vx::platform {

// flock(), taken again when a signal breaks in before it is granted or refused.
inline int retry_flock(int fd, int operation) {
  int rc;
  do {
    rc = ::flock(fd, operation);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace vx::platform
