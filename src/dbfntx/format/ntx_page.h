// The two structures of an NTX index file, each decoded from its bytes and checked before use:
// the header (the first 1024 bytes) and a B-tree page (every further 1024 bytes).
//
// Page layout: a 16-bit key count n, then n + 1 16-bit offsets of the page's items, then the
// items. Item i (0 <= i < n) holds a 32-bit child page address, a 32-bit record number and the
// key; item n holds only the child of the keys above the page's last. A child of 0 means none.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "dbfntx/format/status.h"

namespace vx::dbfntx {

inline constexpr uint32_t kNtxPageSize = 1024;

struct NtxHeader {
  uint32_t signature = 0;
  uint32_t version = 0;    // the writers' update counter
  uint64_t root = 0;       // byte offset of the root page
  uint64_t free_head = 0;  // the first free page, as stored
  uint32_t key_length = 0;
  uint32_t max_keys = 0;  // keys a page may hold
  bool descending = false;
  bool large_file = false;  // page addresses are page numbers, and the 64-bit lock scheme holds
  std::string key_expression;

  // Decodes the first kNtxPageSize bytes of the file. Damage: a short header, a multi-tag or
  // unknown signature, no key expression, a key length or keys per page that cannot be, no root.
  Status decode(std::string_view bytes);

  // Whether a signature (the file's first 16 bits) marks a large-file index.
  static bool is_large_file(uint32_t signature);

  // What says whether another program changed the index since the header was last read.
  bool same_stamp(const NtxHeader& other) const {
    return signature == other.signature && version == other.version && root == other.root &&
           free_head == other.free_head;
  }
};

// One page, its item offsets checked against the page so that every key, record number and child
// read from it lies inside it.
class NtxPage {
 public:
  // Whether a page may start at byte `address` of an index file of `file_size` bytes: past the
  // header, on a page boundary, and whole inside the file.
  static bool address_in_file(uint64_t address, uint64_t file_size) {
    return address % kNtxPageSize == 0 && address >= kNtxPageSize &&
           address + kNtxPageSize <= file_size;
  }

  // Decodes the page read from `address` under `header`. Damage: more keys than a page holds, an
  // item offset outside the page.
  Status decode(uint64_t address, std::string_view bytes, const NtxHeader& header);

  uint64_t address() const { return address_; }
  uint32_t count() const { return count_; }
  // For item < count: its key and record number. For item <= count: the child page's byte
  // offset, 0 when there is none.
  std::string_view key(uint32_t item) const;
  uint32_t recno(uint32_t item) const;
  uint64_t child(uint32_t item) const;

 private:
  uint32_t item_offset(uint32_t item) const;

  uint64_t address_ = 0;
  std::array<unsigned char, kNtxPageSize> bytes_{};
  uint32_t count_ = 0;
  uint32_t key_length_ = 0;
  bool large_file_ = false;
};

}  // namespace vx::dbfntx
