// The read lock of a shared NTX index, as the other xBase programs' writers respect it.
//
// Default scheme: one byte far beyond any data (offset 1,000,000,000), taken shared by readers
// and exclusively by writers, so readers wait while a writer changes the tree.
// Large-file (64-bit) scheme: readers take one random byte of a pool of 65536 above the base
// 0x7FFFFFFF00000001, shared, and on every 16th read lock of an open index (never the first) the
// base itself, exclusively, so that a writer waiting on the base is not starved by a stream of
// readers.
#pragma once

#include <cstdint>
#include <random>

#include "dbfntx/format/file.h"

namespace vx::dbfntx {

class NtxReadLock {
 public:
  // Takes the read lock of the scheme, waiting while a writer holds it; remembers where, for
  // release. A lock the system refuses is an I/O error.
  Status acquire(ReadableFile& file, bool large_file);
  void release(ReadableFile& file);
  // The same just before the file is closed: nothing is sent where the close lets go anyway.
  void release_before_close(ReadableFile& file);
  // Whether the lock taken last is exclusive (the 64-bit scheme's base byte).
  bool exclusive() const { return exclusive_; }

 private:
  uint64_t locked_at_ = 0;
  bool exclusive_ = false;
  unsigned taken_ = 0;  // for the every-16th rule of the 64-bit scheme
  std::minstd_rand random_{12345};
};

}  // namespace vx::dbfntx
