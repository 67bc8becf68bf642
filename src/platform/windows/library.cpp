// Shared libraries on Windows: not needed there (every program is one whole .exe, the imaging
// component is the system's), so not offered.
#include "platform/platform.h"

namespace vx::platform {

std::string program_file() { return ""; }

bool native_file_exists(const std::string&) { return false; }

void* load_library(const std::string& path, std::string* why) {
  *why = path + ": loading a library is not supported on Windows";
  return nullptr;
}

void* library_symbol(void*, const char* name, std::string* why) {
  *why = std::string(name) + ": loading a library is not supported on Windows";
  return nullptr;
}

}  // namespace vx::platform
