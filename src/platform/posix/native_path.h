// Where a path the program built meets the POSIX file system. Every POSIX file function passes its
// path through here, so that separators change in exactly one place.
#pragma once

#include <string>
#include <string_view>

namespace vx::platform {

// The path with every "\" turned into "/"; nothing else changes (no case folding, no trimming).
inline std::string native_path(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

// True when the path cannot reach the file system intact: a NUL byte would cut it short in every
// system call and so name another file. Such paths are refused, never shortened.
inline bool holds_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

}  // namespace vx::platform
