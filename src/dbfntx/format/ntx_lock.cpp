/*
 * Chooses which byte a reader locks and remembers its offset, so release undoes the latest acquire
 * and one object tracks one held lock.
 */
#include "dbfntx/format/ntx_lock.h"

namespace vx::dbfntx {
namespace {

constexpr uint64_t kDefaultLockAt = 1000000000;
constexpr uint64_t kLargeFileLockBase = 0x7FFFFFFF00000001ULL;
constexpr uint64_t kLargeFileLockPool = 0x10000;

}  // namespace

Status NtxReadLock::acquire(ReadableFile& file, bool large_file) {
  auto kind = ReadableFile::LockKind::kShared;
  // This path leaves taken_ alone, so only large-file locks advance the every-16th count.
  if (!large_file) {
    locked_at_ = kDefaultLockAt;
  } else if (++taken_ % 16 == 0) {  // the 16th, 32nd, ... read lock of this open index
    locked_at_ = kLargeFileLockBase;
    kind = ReadableFile::LockKind::kExclusive;
  } else {
    // The + 1 keeps readers off the base: offsets run from base + 1 to base + 65536.
    locked_at_ = kLargeFileLockBase + 1 + random_() % kLargeFileLockPool;
  }
  exclusive_ = kind == ReadableFile::LockKind::kExclusive;
  return file.lock(locked_at_, 1, kind);
}

void NtxReadLock::release(ReadableFile& file) { file.unlock(locked_at_, 1); }

void NtxReadLock::release_before_close(ReadableFile& file) {
  if (!file.close_lets_go_of_locks()) release(file);
}

}  // namespace vx::dbfntx
