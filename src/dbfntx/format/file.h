// The file the format readers read: a table or index file reached through the platform, or bytes
// in memory for tests and the fuzzer. The readers never meet the operating system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dbfntx/format/status.h"

namespace vx::dbfntx {

class ReadableFile {
 public:
  enum class LockKind { kShared, kExclusive };

  virtual ~ReadableFile() = default;

  // Reads up to n bytes at `offset` into `buffer`; *got is how many came (fewer only at the end
  // of the file). A read the system refused is an I/O error.
  virtual Status read(uint64_t offset, size_t n, void* buffer, size_t* got) = 0;

  // The file's size in bytes.
  virtual Status size(uint64_t* bytes) = 0;

  // Takes a byte-range lock, waiting while another program holds a conflicting one; a lock the
  // system refuses is an I/O error. unlock lets it go.
  virtual Status lock(uint64_t offset, uint64_t length, LockKind kind) = 0;
  virtual void unlock(uint64_t offset, uint64_t length) = 0;

  // Whether closing this file now lets go of every lock on it at once, so that an unlock just
  // before the close would be a round trip for nothing.
  virtual bool close_lets_go_of_locks() const { return false; }
};

// A file held in memory: reads come from the bytes, and locks are always granted.
class MemoryFile : public ReadableFile {
 public:
  explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}

  Status read(uint64_t offset, size_t n, void* buffer, size_t* got) override;
  Status size(uint64_t* bytes) override;
  Status lock(uint64_t, uint64_t, LockKind) override { return Status::ok(); }
  void unlock(uint64_t, uint64_t) override {}

 private:
  std::string bytes_;
};

}  // namespace vx::dbfntx
