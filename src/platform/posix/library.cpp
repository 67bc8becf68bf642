// Shared libraries on POSIX: dlopen by absolute path, so that neither the current folder nor the
// library search path nor the environment chooses what runs in this process.
#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace vx::platform {

namespace {

// dlerror's words for the last failure, or `otherwise` when it has none.
std::string loader_words(const char* otherwise) {
  const char* words = ::dlerror();
  return words != nullptr ? words : otherwise;
}

}  // namespace

std::string program_file() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path || path[0] != '/') return "";
  return std::string(path, static_cast<size_t>(length));
}

bool native_file_exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void* load_library(const std::string& path, std::string* why) {
  if (!path.starts_with('/')) {
    *why = path + ": not an absolute path";
    return nullptr;
  }
  // dlerror's state is the thread's own; clear what an earlier failure left.
  ::dlerror();
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) *why = loader_words("the system loader gave no reason");
  return library;
}

void* library_symbol(void* library, const char* name, std::string* why) {
  ::dlerror();
  void* address = ::dlsym(library, name);
  if (address == nullptr) *why = loader_words("no such symbol");
  return address;
}

}  // namespace vx::platform
