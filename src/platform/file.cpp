// What the File handle does the same way on every system; opening, reading, locking and closing
// live beside the system calls in posix/ and windows/.
#include "platform/platform.h"

namespace vx::platform {

File::~File() { close(); }

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

}  // namespace vx::platform
