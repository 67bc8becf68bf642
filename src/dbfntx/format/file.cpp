/*
 * Answers reads and size queries from an in-memory string, reporting success even when a read
 * comes up short.
 */
#include "dbfntx/format/file.h"

#include <algorithm>
#include <cstring>

namespace vx::dbfntx {

Status MemoryFile::read(uint64_t offset, size_t n, void* buffer, size_t* got) {
  *got = 0;
  // Without this check, an offset past the end would make the subtraction below wrap around.
  if (offset < bytes_.size()) {
    *got = static_cast<size_t>(std::min<uint64_t>(n, bytes_.size() - offset));
    std::memcpy(buffer, bytes_.data() + offset, *got);
  }
  return Status::ok();
}

Status MemoryFile::size(uint64_t* bytes) {
  *bytes = bytes_.size();
  return Status::ok();
}

}  // namespace vx::dbfntx
