#include "dbfntx/ntx_index.h"

#include <cstring>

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
// No real index is deeper: even with the fewest keys a page may hold, 2^32 records fit in fewer
// levels.
constexpr size_t kMaxDepth = 64;

// The read lock of the default scheme: one byte far beyond any data, taken shared by readers and
// exclusively by writers.
constexpr uint64_t kDefaultLockAt = 1000000000;
// The 64-bit scheme (large-file indexes): readers take one random byte of a pool above the base,
// and every 16th time the base itself, exclusively, so that a writer waiting on the base is not
// starved.
constexpr uint64_t kLargeFileLockBase = 0x7FFFFFFF00000001ULL;
constexpr uint64_t kLargeFileLockPool = 0x10000;

uint32_t u16_at(const unsigned char* p) {
  return p[0] | (p[1] << 8);
}
uint32_t u32_at(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// The scope of one read-lock section: the lock is let go on every way out, errors included.
class NtxIndex::ReadSection {
 public:
  explicit ReadSection(NtxIndex& index) : index_(index) {}
  ~ReadSection() {
    if (locked_) index_.unlock_read(locked_at_);
  }
  ReadSection(const ReadSection&) = delete;
  ReadSection& operator=(const ReadSection&) = delete;

 private:
  friend class NtxIndex;
  NtxIndex& index_;
  bool locked_ = false;
  uint64_t locked_at_ = 0;
};

Status NtxIndex::open(std::string_view path, platform::Share share, bool read_only,
                      std::unique_ptr<NtxIndex>* out) {
  out->reset();
  int os_error = 0;
  platform::File file = platform::File::open(path, share, &os_error, read_only);
  if (!file.is_open()) return Status::open_failed(os_error);
  std::unique_ptr<NtxIndex> index(new NtxIndex());
  index->file_ = std::move(file);
  index->shared_ = share == platform::Share::kShared;
  // The signature says which lock scheme the writers use, so it is looked at once before the
  // first read lock; everything is then read again under that lock.
  unsigned char signature[2] = {0, 0};
  if (index->file_.read_at(kSignatureAt, signature, sizeof signature).value_or(0) == 2) {
    index->large_file_ = (u16_at(signature) & kLargeFile) != 0;
  }
  {
    ReadSection section(*index);
    Status status = index->begin_section(&section);
    if (!status.is_ok()) return status;
    index->path_.clear();
    status = index->descend(index->stamp_.root, Edge::kFirst);
    if (status.is_ok()) status = index->settle();
    if (!status.is_ok()) return status;
  }
  *out = std::move(index);
  return Status::ok();
}

Status NtxIndex::lock_read(uint64_t* locked_at) {
  if (!large_file_) {
    *locked_at = kDefaultLockAt;
    return file_.lock(kDefaultLockAt, 1, platform::LockMode::kShared, true)
               ? Status::ok()
               : Status::corrupt("the index read lock could not be taken");
  }
  const bool base = read_locks_taken_++ % 16 == 0;
  *locked_at = base ? kLargeFileLockBase : kLargeFileLockBase + 1 + lock_random_() % kLargeFileLockPool;
  const auto mode = base ? platform::LockMode::kExclusive : platform::LockMode::kShared;
  return file_.lock(*locked_at, 1, mode, true)
             ? Status::ok()
             : Status::corrupt("the index read lock could not be taken");
}

void NtxIndex::unlock_read(uint64_t locked_at) {
  file_.unlock(locked_at, 1);
}

Status NtxIndex::read_header(Stamp* stamp) {
  std::array<unsigned char, kNtxPageSize> header;
  const auto got = file_.read_at(0, header.data(), header.size());
  if (!got || *got < header.size()) return Status::corrupt("index header is short");
  const unsigned char* h = header.data();

  const uint32_t signature = u16_at(h + kSignatureAt);
  if ((signature & kCompound) != 0) return Status::corrupt("multi-tag index files are not read");
  if ((signature & ~kValidBits) != 0) return Status::corrupt("unknown signature bits");
  if ((signature & kDefaultBits) != kDefaultBits && signature != kOldDefault) {
    return Status::corrupt("not an index signature");
  }
  if (h[kKeyExprAt] < 0x20) return Status::corrupt("no key expression");
  const uint32_t key_length = u16_at(h + kKeySizeAt);
  const uint32_t max_keys = u16_at(h + kMaxKeysAt);
  if (key_length == 0 || key_length > kMaxKeyLength) return Status::corrupt("bad key length");
  if (max_keys == 0 || 2 + (max_keys + 1) * (key_length + 10) > kNtxPageSize) {
    return Status::corrupt("bad number of keys per page");
  }
  const auto* expr = reinterpret_cast<const char*>(h + kKeyExprAt);
  key_expression_.assign(expr, strnlen(expr, kExprSize));
  key_length_ = key_length;
  max_keys_ = max_keys;
  descending_ = h[kDescendAt] != 0;
  large_file_ = (signature & kLargeFile) != 0;

  stamp->signature = signature;
  stamp->version = u16_at(h + kVersionAt);
  stamp->root = u32_at(h + kRootAt);
  stamp->free_head = u32_at(h + kFreeAt);
  if (large_file_) stamp->root *= kNtxPageSize;
  if (stamp->root == 0) return Status::corrupt("index has no root page");
  return Status::ok();
}

Status NtxIndex::begin_section(ReadSection* section) {
  if (!shared_) {
    // Nobody else can change an index we hold exclusively: its header is read once.
    if (stamp_known_) return Status::ok();
    Status status = read_header(&stamp_);
    if (!status.is_ok()) return status;
    stamp_known_ = true;
    file_size_ = file_.size().value_or(0);
    return Status::ok();
  }
  Status status = lock_read(&section->locked_at_);
  if (!status.is_ok()) return status;
  section->locked_ = true;
  Stamp now;
  status = read_header(&now);
  if (!status.is_ok()) return status;
  file_size_ = file_.size().value_or(0);
  if (!stamp_known_ || !(now == stamp_)) {
    // Another program changed the index since we last looked: the saved path is stale.
    stamp_ = now;
    stamp_known_ = true;
    path_.clear();
  }
  return Status::ok();
}

Status NtxIndex::read_page(uint64_t address, std::shared_ptr<const Page>* out) {
  if (address % kNtxPageSize != 0 || address < kNtxPageSize ||
      address + kNtxPageSize > file_size_) {
    return Status::corrupt("page address outside the file");
  }
  auto page = std::make_shared<Page>();
  page->address = address;
  const auto got = file_.read_at(address, page->bytes.data(), kNtxPageSize);
  if (!got || *got < kNtxPageSize) return Status::corrupt("page cannot be read in full");
  page->count = u16_at(page->bytes.data());
  if (page->count > max_keys_) return Status::corrupt("page holds more keys than a page can");
  const uint32_t items_start = 2 + 2 * (max_keys_ + 1);
  for (uint32_t i = 0; i <= page->count; ++i) {
    const uint32_t offset = u16_at(page->bytes.data() + 2 + 2 * i);
    const uint32_t needed = i < page->count ? key_length_ + 8 : 4;
    if (offset < items_start || offset + needed > kNtxPageSize) {
      return Status::corrupt("item offset outside the page");
    }
  }
  *out = std::move(page);
  return Status::ok();
}

uint32_t NtxIndex::item_offset(const Page& page, uint32_t item) const {
  return u16_at(page.bytes.data() + 2 + 2 * item);
}

std::string_view NtxIndex::key_at(const Page& page, uint32_t item) const {
  return {reinterpret_cast<const char*>(page.bytes.data() + item_offset(page, item) + 8),
          key_length_};
}

uint32_t NtxIndex::recno_at(const Page& page, uint32_t item) const {
  return u32_at(page.bytes.data() + item_offset(page, item) + 4);
}

uint64_t NtxIndex::child_at(const Page& page, uint32_t item) const {
  const uint64_t child = u32_at(page.bytes.data() + item_offset(page, item));
  return large_file_ ? child * kNtxPageSize : child;
}

int NtxIndex::compare(std::string_view search, std::string_view key) const {
  // Byte order over the search text's own length: a shorter text matches every key it begins.
  const int c = std::memcmp(search.data(), key.data(), std::min(search.size(), key.size()));
  const int sign = c < 0 ? -1 : c > 0 ? 1 : 0;
  return descending_ ? -sign : sign;
}

// Reads the page one level below the current path, refusing a tree that loops or has no bottom.
Status NtxIndex::enter_page(uint64_t address, std::shared_ptr<const Page>* page) {
  if (path_.size() >= kMaxDepth) return Status::corrupt("tree deeper than any index can be");
  for (const Level& level : path_) {
    if (level.page->address == address) return Status::corrupt("loop in the tree");
  }
  return read_page(address, page);
}

// Goes down from `address` towards `search`, noting at each level the first key that is not
// before it.
Status NtxIndex::descend(uint64_t address, std::string_view search) {
  for (;;) {
    std::shared_ptr<const Page> page;
    Status status = enter_page(address, &page);
    if (!status.is_ok()) return status;
    uint32_t low = 0;
    uint32_t high = page->count;
    while (low < high) {
      const uint32_t mid = low + (high - low) / 2;
      if (compare(search, key_at(*page, mid)) <= 0) {
        high = mid;
      } else {
        low = mid + 1;
      }
    }
    const uint64_t child = child_at(*page, low);
    path_.push_back({std::move(page), low});
    if (child == 0) return Status::ok();
    address = child;
  }
}

// Goes down from `address` always through the first child, or always through the last.
Status NtxIndex::descend(uint64_t address, Edge edge) {
  for (;;) {
    std::shared_ptr<const Page> page;
    Status status = enter_page(address, &page);
    if (!status.is_ok()) return status;
    const uint32_t slot = edge == Edge::kFirst ? 0 : page->count;
    const uint64_t child = child_at(*page, slot);
    path_.push_back({std::move(page), slot});
    if (child == 0) return Status::ok();
    address = child;
  }
}

// After a descent forward: the current key is the first key at or after the bottom level's
// position, found by climbing up while a level has no key left.
Status NtxIndex::settle() {
  while (!path_.empty() && path_.back().item >= path_.back().page->count) path_.pop_back();
  if (path_.empty()) {
    at_end_ = true;
    return Status::ok();
  }
  const Level& top = path_.back();
  const uint32_t recno = recno_at(*top.page, top.item);
  if (recno == 0) return Status::corrupt("key without a record number");
  current_key_.assign(key_at(*top.page, top.item));
  current_recno_ = recno;
  at_end_ = false;
  return Status::ok();
}

Status NtxIndex::step_forward() {
  Level& top = path_.back();
  top.item += 1;
  const uint64_t child = child_at(*top.page, top.item);
  if (child != 0) {
    Status status = descend(child, Edge::kFirst);
    if (!status.is_ok()) return status;
  }
  return settle();
}

// One key back from the current one; on the first key the cursor stays where it is.
Status NtxIndex::step_backward() {
  const std::vector<Level> saved = path_;
  const uint64_t child = child_at(*path_.back().page, path_.back().item);
  if (child != 0) {
    Status status = descend(child, Edge::kLast);
    if (!status.is_ok()) return status;
  }
  // The key before a level's position: climb while a level has nothing before it.
  while (!path_.empty() && path_.back().item == 0) path_.pop_back();
  if (path_.empty()) {
    path_ = saved;  // before the first key: stay on it
    return Status::ok();
  }
  path_.back().item -= 1;
  return settle();
}

// Finds the current key and record again after another program changed the index. Leaves the
// cursor on that entry (true in *exact) or, when it is gone, on the first entry after it.
Status NtxIndex::relocate(bool* exact) {
  *exact = false;
  const std::string key = current_key_;
  const uint32_t recno = current_recno_;
  path_.clear();
  Status status = descend(stamp_.root, key);
  if (status.is_ok()) status = settle();
  while (status.is_ok() && !at_end_ && current_key_ == key) {
    if (current_recno_ == recno) {
      *exact = true;
      return Status::ok();
    }
    status = step_forward();
  }
  return status;
}

Status NtxIndex::seek(std::string_view key, bool* found) {
  *found = false;
  ReadSection section(*this);
  Status status = begin_section(&section);
  if (!status.is_ok()) return status;
  const std::string search(key.substr(0, key_length_));
  path_.clear();
  status = descend(stamp_.root, search);
  if (status.is_ok()) status = settle();
  if (!status.is_ok()) return status;
  if (!at_end_ && compare(search, current_key_) == 0) {
    *found = true;
  } else {
    at_end_ = true;
    path_.clear();
  }
  return Status::ok();
}

Status NtxIndex::skip_forward() {
  ReadSection section(*this);
  Status status = begin_section(&section);
  if (!status.is_ok() || at_end_) return status;
  if (path_.empty()) {
    bool exact = false;
    status = relocate(&exact);
    if (!status.is_ok() || !exact) return status;  // when gone, the entry after it is next
  }
  return step_forward();
}

Status NtxIndex::skip_backward() {
  ReadSection section(*this);
  Status status = begin_section(&section);
  if (!status.is_ok()) return status;
  if (!at_end_ && path_.empty()) {
    bool exact = false;
    status = relocate(&exact);
    if (!status.is_ok()) return status;
  }
  if (at_end_) {
    path_.clear();
    status = descend(stamp_.root, Edge::kLast);
    if (!status.is_ok()) return status;
    while (!path_.empty() && path_.back().item == 0) path_.pop_back();
    if (path_.empty()) return Status::ok();  // empty index: stay past the end
    path_.back().item -= 1;
    return settle();
  }
  return step_backward();
}

}  // namespace vx::dbfntx
