// An NTX index file, read only: a seek cursor over a B-tree of 1024-byte pages under a 1024-byte
// header (format/ntx_page.h).
//
// Nothing is kept but the header, the pages on the path to the current key (at most one page per
// tree level) and a few pages read lately (kCachedPages), so memory does not grow with the index.
// On a network share every read is a round trip: a page read in one read-lock section is used
// again in the next while the header's stamp says nobody changed the index, and every kept page
// is forgotten when it says somebody did. Every count, offset and page address read from the file
// is checked before it is used; a loop in the tree is caught as soon as a page shows up twice on
// one path from the root. A page address past the file's size as known (the open measures it
// before its first lock, and a writer may grow the file meanwhile) is measured again, under the
// lock, before it is called damage.
//
// On a shared index every operation runs inside a read-lock section, the protocol of the other
// xBase programs: take the shared read lock (format/ntx_lock.h; waiting while a writer holds its
// exclusive lock; the first section learns the scheme from the header, format/ntx_section.h),
// read the header again, and when its signature, update counter, root or free-list head changed,
// forget the path and the kept pages and measure the file again; then walk the tree, and let go
// of the lock. A writer changes the tree only under its exclusive lock, so a walk never sees a
// half-made change. An exclusive index is never locked and its header is read once.
//
// Asked to keep its read lock (keep_read_lock), an index keeps a shared read lock from one
// operation to the next once an operation has gone well: the next one neither locks nor reads the
// header again, for nobody can have changed the index meanwhile. That saves three round trips
// per operation on a network share, and holds writers off until release_read_lock; whoever asks
// for it lets go before anything that may wait. A failed operation, and an exclusive lock, are
// always let go at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbfntx/format/file.h"
#include "dbfntx/format/ntx_lock.h"
#include "dbfntx/format/ntx_page.h"
#include "dbfntx/format/status.h"

namespace vx::dbfntx {

class NtxIndex {
 public:
  // Checks the header of the index in `file` and places the cursor on the first key. `shared`:
  // other programs may change it, so every operation takes the read lock. `keep_read_lock`: as
  // keep_read_lock(true) before the first operation. On failure *out stays empty and the status
  // says why.
  static Status open(std::unique_ptr<ReadableFile> file, bool shared,
                     std::unique_ptr<NtxIndex>* out, bool keep_read_lock = false);

  // Lets go of a read lock still kept, as the file is closed.
  ~NtxIndex();
  NtxIndex(const NtxIndex&) = delete;
  NtxIndex& operator=(const NtxIndex&) = delete;

  // Whether a shared index keeps its read lock between operations; false lets go of a kept one.
  void keep_read_lock(bool keep);
  // Lets go of the read lock kept since the last operation, if any; the next operation takes it
  // again and reads the header again.
  void release_read_lock();
  bool holds_read_lock() const { return lock_held_; }

  // The cursor: the record number of the current key, or 0 past the last key.
  uint32_t recno() const { return at_end_ ? 0 : current_recno_; }

  // Moves to the first key in index order that begins with `key` (cut to the key length first).
  // *found says whether one does; when none does the cursor is past the last key.
  Status seek(std::string_view key, bool* found);

  // Moves to the next key (past the last key after the last one), or to the previous key (from
  // past the end, to the last key). On the first key, or past the end of an empty index, a step
  // back stays where it is and *moved is false.
  Status skip_forward();
  Status skip_backward(bool* moved);

 private:
  struct Level {
    std::shared_ptr<const NtxPage> page;
    uint32_t item = 0;  // the current key here, or the child the path goes down through
  };
  class ReadSection;

  NtxIndex() = default;

  // Runs `walk` in a read-lock section (begin_section first); the lock is let go, or kept as
  // asked, on every way out.
  template <typename Walk>
  Status in_section(Walk walk);
  Status begin_section();
  Status check_address(uint64_t address);
  Status read_page(uint64_t address, std::shared_ptr<const NtxPage>* page);
  std::vector<std::shared_ptr<const NtxPage>>::iterator kept_page(uint64_t address);
  void keep_page(std::shared_ptr<const NtxPage> page);
  int compare(std::string_view search, std::string_view key) const;

  Status enter_page(uint64_t address, std::shared_ptr<const NtxPage>* page);
  Status descend(uint64_t address, std::string_view search);
  enum class Edge { kFirst, kLast };
  Status descend(uint64_t address, Edge edge);
  Status step_forward();
  Status step_backward(bool* moved);
  Status relocate(bool* exact);
  Status settle();

  // The pages read lately, the latest last; all of one state of the index (begin_section).
  static constexpr size_t kCachedPages = 16;
  std::vector<std::shared_ptr<const NtxPage>> cached_;

  std::unique_ptr<ReadableFile> file_;
  bool shared_ = false;
  NtxHeader header_;
  bool header_known_ = false;
  uint64_t file_size_ = 0;
  NtxReadLock read_lock_;
  bool keep_lock_ = false;
  bool lock_held_ = false;  // taken: within a section, or kept since the last one

  // The cursor: the path from the root to the current key, and the key itself, kept so that
  // the place can be found again when another program changed the index in between.
  std::vector<Level> path_;
  bool at_end_ = true;
  std::string current_key_;
  uint32_t current_recno_ = 0;
};

}  // namespace vx::dbfntx
