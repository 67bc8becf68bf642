// Shared libraries on POSIX: dlopen by absolute path, so that neither the current folder nor the
// library search path nor the environment chooses what runs in this process.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/platform.h"

// The ELF header of the object this code is linked into (the linker's own symbol): the class,
// byte order and machine a library must have to be loaded beside it.
extern "C" const ElfW(Ehdr) __ehdr_start __attribute__((visibility("hidden")));

namespace vx::platform {

namespace {

// dlerror's words for the last failure, or `otherwise` when it has none.
std::string loader_words(const char* otherwise) {
  const char* words = ::dlerror();
  return words != nullptr ? words : otherwise;
}

// Reads exactly `length` bytes at `offset`; false at the file's end or an error.
bool read_at(int fd, void* into, size_t length, uint64_t offset) {
  auto* at = static_cast<char*>(into);
  while (length > 0) {
    const ssize_t got = ::pread(fd, at, length, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    length -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

// Empty when the file open on `fd` (`size` bytes) is a whole shared object of this machine, else
// why not. dlopen maps each loaded segment as the program headers say, and a segment that runs
// past the file's end is mapped all the same: touching it is SIGBUS, not an error to report.
std::string unfit_object(int fd, uint64_t size) {
  ElfW(Ehdr) header;
  const size_t have = static_cast<size_t>(std::min<uint64_t>(size, sizeof header));
  if (!read_at(fd, &header, have, 0)) return "cut short while read";
  if (have < SELFMAG || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    return "not a shared object of this machine: no ELF header";
  }
  if (have < sizeof header) {
    return "cut short: " + std::to_string(size) + " bytes, less than its ELF header";
  }
  if (header.e_ident[EI_CLASS] != __ehdr_start.e_ident[EI_CLASS] ||
      header.e_ident[EI_DATA] != __ehdr_start.e_ident[EI_DATA] ||
      header.e_machine != __ehdr_start.e_machine) {
    return "not a shared object of this machine: of another class, byte order or machine";
  }
  if (header.e_type != ET_DYN) return "not a shared object of this machine: not a shared object";
  if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0) {
    return "not a shared object of this machine: its program headers are not of this machine";
  }
  const uint64_t table = uint64_t{header.e_phnum} * sizeof(ElfW(Phdr));
  if (header.e_phoff > size || table > size - header.e_phoff) {
    return "cut short: " + std::to_string(size) + " bytes, its program headers end at " +
           std::to_string(header.e_phoff + table);
  }
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!read_at(fd, segments.data(), table, header.e_phoff)) return "cut short while read";
  for (const ElfW(Phdr) & segment : segments) {
    if (segment.p_type != PT_LOAD) continue;
    if (segment.p_offset > size || segment.p_filesz > size - segment.p_offset) {
      return "cut short: " + std::to_string(size) + " bytes, a loaded segment ends at " +
             std::to_string(segment.p_offset + segment.p_filesz);
    }
  }
  return "";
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
  // Opened without waiting (a FIFO put in its place would block the open), checked, and loaded
  // from this same descriptor, so that the file checked is the file mapped.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    *why = path + ": cannot open shared object file: " + std::strerror(errno);
    return nullptr;
  }
  struct stat info;
  std::string unfit;
  if (::fstat(fd, &info) != 0) {
    unfit = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    unfit = "not a plain file";
  } else {
    unfit = unfit_object(fd, static_cast<uint64_t>(info.st_size));
  }
  if (!unfit.empty()) {
    ::close(fd);
    *why = path + ": " + unfit;
    return nullptr;
  }
  const std::string by_descriptor = "/proc/self/fd/" + std::to_string(fd);
  // dlerror's state is the thread's own; clear what an earlier failure left.
  ::dlerror();
  void* library = ::dlopen(by_descriptor.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::string words = loader_words("the system loader gave no reason");
    ::close(fd);
    // The loader names the file by the descriptor's path; ours is the one the caller knows.
    if (words.starts_with(by_descriptor)) words.replace(0, by_descriptor.size(), path);
    *why = std::move(words);
    return nullptr;
  }
  // The descriptor stays open as long as the library (never unloaded): the loader knows the
  // library by the descriptor's path, which another library must never be loaded by.
  return library;
}

void* library_symbol(void* library, const char* name, std::string* why) {
  ::dlerror();
  void* address = ::dlsym(library, name);
  if (address == nullptr) *why = loader_words("no such symbol");
  return address;
}

}  // namespace vx::platform
