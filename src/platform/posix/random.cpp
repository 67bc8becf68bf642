// Random bytes on POSIX: the system's entropy, never a generator seeded from the clock.
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/platform.h"

namespace vx::platform {

bool random_bytes(char* out, size_t n) {
  // getentropy gives at most 256 bytes a call.
  for (size_t at = 0; at < n;) {
    const size_t piece = std::min<size_t>(n - at, 256);
    if (::getentropy(out + at, piece) != 0) {
      if (errno == EINTR) continue;
      return false;
    }
    at += piece;
  }
  return true;
}

}  // namespace vx::platform
