// Random bytes on Windows: the system's preferred generator.
// windows.h first: bcrypt.h takes its types from it.
#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <climits>

#include "platform/platform.h"

namespace vx::platform {

bool random_bytes(char* out, size_t n) {
  for (size_t at = 0; at < n;) {
    const ULONG piece = static_cast<ULONG>(std::min<size_t>(n - at, ULONG_MAX));
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out + at), piece,
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      return false;
    }
    at += piece;
  }
  return true;
}

}  // namespace vx::platform
