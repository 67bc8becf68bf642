/*
 * Turns raw 1024-byte blocks into a checked header and checked pages. The header comes first,
 * because a page takes its key length, key limit and address unit from it. The page accessors then
 * read the copied bytes with no checks of their own, so they rely on a decode that returned ok and
 * on an item within range.
 */
#include "dbfntx/format/ntx_page.h"

#include <cstring>

#include "dbfntx/format/coding.h"

namespace vx::dbfntx {
namespace {

// Header fields.
constexpr size_t kSignatureAt = 0;
constexpr size_t kVersionAt = 2;
constexpr size_t kRootAt = 4;
constexpr size_t kFreeAt = 8;
constexpr size_t kKeySizeAt = 14;
constexpr size_t kMaxKeysAt = 18;
constexpr size_t kKeyExprAt = 22;
constexpr size_t kExprSize = 256;
constexpr size_t kDescendAt = 280;

// Signature bits.
constexpr uint32_t kValidBits = 0x87FF;
constexpr uint32_t kDefaultBits = 0x0006;
constexpr uint32_t kOldDefault = 0x0003;
constexpr uint32_t kLargeFile = 0x0200;
constexpr uint32_t kCompound = 0x8000;

constexpr uint32_t kMaxKeyLength = 256;

}  // namespace

bool NtxHeader::is_large_file(uint32_t signature) {
  return (signature & kLargeFile) != 0;
}

Status NtxHeader::decode(std::string_view bytes) {
  if (bytes.size() < kNtxPageSize) return Status::corrupt("index header is short");
  const auto* h = reinterpret_cast<const unsigned char*>(bytes.data());

  const uint32_t sig = decode_fixed16(h + kSignatureAt);
  if ((sig & kCompound) != 0) return Status::corrupt("multi-tag index files are not read");
  if ((sig & ~kValidBits) != 0) return Status::corrupt("unknown signature bits");
  // Both bits of 0x0006 must be set, unless the whole signature is exactly 0x0003: 0x0206 passes,
  // 0x0002 does not.
  if ((sig & kDefaultBits) != kDefaultBits && sig != kOldDefault) {
    return Status::corrupt("not an index signature");
  }
  if (h[kKeyExprAt] < 0x20) return Status::corrupt("no key expression");
  const uint32_t keys = decode_fixed16(h + kKeySizeAt);
  const uint32_t per_page = decode_fixed16(h + kMaxKeysAt);
  if (keys == 0 || keys > kMaxKeyLength) return Status::corrupt("bad key length");
  // Each key costs its own bytes plus 10: a 2-byte offset, a 4-byte child and a 4-byte record
  // number. With 10-byte keys, 50 per page need 2 + 51 * 20 = 1022 bytes and pass; 51 need 1042
  // and fail.
  if (per_page == 0 || 2 + (per_page + 1) * (keys + 10) > kNtxPageSize) {
    return Status::corrupt("bad number of keys per page");
  }
  const auto* expr = reinterpret_cast<const char*>(h + kKeyExprAt);
  // The expression may fill all 256 bytes with no closing zero, so the length is bounded.
  key_expression.assign(expr, strnlen(expr, kExprSize));
  key_length = keys;
  max_keys = per_page;
  descending = h[kDescendAt] != 0;
  large_file = is_large_file(sig);

  signature = sig;
  version = decode_fixed16(h + kVersionAt);
  root = decode_fixed32(h + kRootAt);
  free_head = decode_fixed32(h + kFreeAt);
  // Only root becomes a byte offset; free_head keeps its stored unit.
  if (large_file) root *= kNtxPageSize;
  if (root == 0) return Status::corrupt("index has no root page");
  return Status::ok();
}

Status NtxPage::decode(uint64_t address, std::string_view bytes, const NtxHeader& header) {
  if (bytes.size() < kNtxPageSize) return Status::corrupt("page cannot be read in full");
  address_ = address;
  std::memcpy(bytes_.data(), bytes.data(), kNtxPageSize);
  key_length_ = header.key_length;
  large_file_ = header.large_file;
  count_ = decode_fixed16(bytes_.data());
  // Must precede the loop, which reads count_ + 1 offsets from the page.
  if (count_ > header.max_keys) return Status::corrupt("page holds more keys than a page can");
  // Items begin after room for max_keys + 1 offsets, however few are used: with 50 keys, at byte
  // 104.
  const uint32_t items_start = 2 + 2 * (header.max_keys + 1);
  for (uint32_t i = 0; i <= count_; ++i) {
    const uint32_t offset = item_offset(i);
    const uint32_t needed = i < count_ ? key_length_ + 8 : 4;
    if (offset < items_start || offset + needed > kNtxPageSize) {
      return Status::corrupt("item offset outside the page");
    }
  }
  return Status::ok();
}

uint32_t NtxPage::item_offset(uint32_t item) const {
  return decode_fixed16(bytes_.data() + 2 + 2 * item);
}

std::string_view NtxPage::key(uint32_t item) const {
  return {reinterpret_cast<const char*>(bytes_.data() + item_offset(item) + 8), key_length_};
}

uint32_t NtxPage::recno(uint32_t item) const {
  return decode_fixed32(bytes_.data() + item_offset(item) + 4);
}

uint64_t NtxPage::child(uint32_t item) const {
  // Widened to 64 bits before multiplying, so page 5,000,000 gives 5,120,000,000 without wrapping.
  const uint64_t child = decode_fixed32(bytes_.data() + item_offset(item));
  return large_file_ ? child * kNtxPageSize : child;
}

}  // namespace vx::dbfntx
