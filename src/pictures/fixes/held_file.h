// What carrying steps out and taking them back share: a file read in pieces for its hash, and the
// words for a file call that failed. Inside the fixes room only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vx::pictures {

// Files are read and copied in pieces of this size: a picture of any size costs no more memory.
inline constexpr size_t kPiece = size_t{1} << 20;

// What a plain file held when it was read: its identity, size and SHA-256.
struct Held {
  platform::FileId id;
  uint64_t size = 0;
  std::string sha256;
  friend bool operator==(const Held&, const Held&) = default;
};

// Reads the plain file `name` (no link followed, never waiting) to its end in pieces, each added
// to the hash and handed to `piece` when given; nullopt with *why when it cannot be read, or when
// `piece` refuses one (false, having set *why itself).
std::optional<Held> read_held(const platform::FolderHandle& folder, const std::string& name,
                              std::string* why,
                              const std::function<bool(std::string_view)>& piece = nullptr);

// Why a file step failed, from the system's code.
std::string step_failure(int os_code);

}  // namespace vx::pictures
