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

}  // namespace vx::platform
