// An NTX index file, read only in effect: a B-tree of 1024-byte pages under a 1024-byte header.
//
// Nothing is cached but the header and the pages on the path to the current key (at most one
// page per tree level), so memory does not grow with the index. Every count, offset and page
// address read from the file is checked before it is used; a loop in the tree is caught as soon
// as a page shows up twice on one path from the root.
//
// On a shared index every operation runs inside a read-lock section, the protocol of the other
// xBase programs: take the shared read lock (waiting while a writer holds its exclusive lock),
// read the header again, and when its signature, update counter, root or free-list head changed,
// forget the path; then walk the tree, and let go of the lock. A writer changes the tree only under
// its exclusive lock, so a walk never sees a half-made change. An exclusive index is never locked
// and its header is read once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "dbfntx/status.h"
#include "platform/platform.h"

namespace vx::dbfntx {

inline constexpr uint32_t kNtxPageSize = 1024;

class NtxIndex {
 public:
  // Opens the file in the sharing mode given, checks its header and places the cursor on the
  // first key. On failure *out stays empty and the status says why.
  static Status open(std::string_view path, platform::Share share, bool read_only,
                     std::unique_ptr<NtxIndex>* out);

  // The cursor: the record number of the current key, or 0 past the last key.
  uint32_t recno() const { return at_end_ ? 0 : current_recno_; }

  // Moves to the first key in index order that begins with `key` (cut to the key length first).
  // *found says whether one does; when none does the cursor is past the last key.
  Status seek(std::string_view key, bool* found);

  // Moves to the next key (past the last key after the last one), or to the previous key
  // (staying on the first key before the first one; from past the end, to the last key).
  Status skip_forward();
  Status skip_backward();

  uint32_t key_length() const { return key_length_; }
  const std::string& key_expression() const { return key_expression_; }

 private:
  struct Page {
    uint64_t address = 0;  // byte offset of the page in the file
    std::array<unsigned char, kNtxPageSize> bytes{};
    uint32_t count = 0;  // number of keys
  };
  struct Level {
    std::shared_ptr<const Page> page;
    uint32_t item = 0;  // the current key here, or the child the path goes down through
  };
  struct Stamp {
    uint32_t signature = 0;
    uint32_t version = 0;
    uint64_t root = 0;
    uint64_t free_head = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  class ReadSection;

  NtxIndex() = default;

  Status read_header(Stamp* stamp);
  Status begin_section(ReadSection* section);
  Status read_page(uint64_t address, std::shared_ptr<const Page>* page);
  uint64_t child_at(const Page& page, uint32_t item) const;
  uint32_t item_offset(const Page& page, uint32_t item) const;
  std::string_view key_at(const Page& page, uint32_t item) const;
  uint32_t recno_at(const Page& page, uint32_t item) const;
  int compare(std::string_view search, std::string_view key) const;

  Status enter_page(uint64_t address, std::shared_ptr<const Page>* page);
  Status descend(uint64_t address, std::string_view search);
  enum class Edge { kFirst, kLast };
  Status descend(uint64_t address, Edge edge);
  Status step_forward();
  Status step_backward();
  Status relocate(bool* exact);
  Status settle();
  Status lock_read(uint64_t* locked_at);
  void unlock_read(uint64_t locked_at);

  platform::File file_;
  bool shared_ = false;
  bool large_file_ = false;  // page addresses are page numbers, and the 64-bit lock scheme holds
  bool descending_ = false;
  uint32_t key_length_ = 0;
  uint32_t max_keys_ = 0;
  std::string key_expression_;
  uint64_t file_size_ = 0;
  Stamp stamp_;
  bool stamp_known_ = false;

  // The cursor: the path from the root to the current key, and the key itself, kept so that
  // the place can be found again when another program changed the index in between.
  std::vector<Level> path_;
  bool at_end_ = true;
  std::string current_key_;
  uint32_t current_recno_ = 0;

  unsigned read_locks_taken_ = 0;  // for the every-16th rule of the 64-bit lock scheme
  std::minstd_rand lock_random_{12345};
};

}  // namespace vx::dbfntx
