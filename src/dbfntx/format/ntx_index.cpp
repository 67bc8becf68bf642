#include "dbfntx/format/ntx_index.h"

#include <algorithm>
#include <cstring>

#include "dbfntx/format/ntx_section.h"

namespace vx::dbfntx {
namespace {

// No real index is deeper: even with the fewest keys a page may hold, 2^32 records fit in fewer
// levels.
constexpr size_t kMaxDepth = 64;

}  // namespace

// The scope of one read-lock section: on every way out the lock is let go, unless the index keeps
// it and the section's walk went well.
class NtxIndex::ReadSection {
 public:
  explicit ReadSection(NtxIndex& index) : index_(index) {}
  ~ReadSection() {
    if (!index_.lock_held_) return;
    if (!(went_well_ && index_.keep_lock_ && !index_.read_lock_.exclusive())) {
      index_.release_read_lock();
    }
  }
  ReadSection(const ReadSection&) = delete;
  ReadSection& operator=(const ReadSection&) = delete;

  Status end(Status status) {
    went_well_ = status.is_ok();
    return status;
  }

 private:
  NtxIndex& index_;
  bool went_well_ = false;
};

template <typename Walk>
Status NtxIndex::in_section(Walk walk) {
  ReadSection section(*this);
  Status status = begin_section();
  if (status.is_ok()) status = walk();
  return section.end(status);
}

Status NtxIndex::open(std::unique_ptr<ReadableFile> file, bool shared,
                      std::unique_ptr<NtxIndex>* out, bool keep_read_lock) {
  out->reset();
  std::unique_ptr<NtxIndex> index(new NtxIndex());
  index->file_ = std::move(file);
  index->shared_ = shared;
  index->keep_lock_ = keep_read_lock;
  // The size first: the open has just looked at the file, so a network client still knows it.
  // A writer may grow the file before our first lock; a page past this size is measured again
  // (check_address), and after that the size changes only with the header's stamp.
  Status status = index->file_->size(&index->file_size_);
  if (!status.is_ok()) return status;
  NtxIndex& opened = *index;
  status = opened.in_section([&opened] {
    opened.path_.clear();
    const Status walked = opened.descend(opened.header_.root, Edge::kFirst);
    return walked.is_ok() ? opened.settle() : walked;
  });
  if (!status.is_ok()) return status;
  *out = std::move(index);
  return Status::ok();
}

NtxIndex::~NtxIndex() {
  if (lock_held_) read_lock_.release_before_close(*file_);
}

void NtxIndex::keep_read_lock(bool keep) {
  keep_lock_ = keep;
  if (!keep) release_read_lock();
}

void NtxIndex::release_read_lock() {
  if (!lock_held_) return;
  read_lock_.release(*file_);
  lock_held_ = false;
}

Status NtxIndex::begin_section() {
  // Kept since the last operation: nobody can have changed the index meanwhile.
  if (lock_held_) return Status::ok();
  // The page after the header comes with the header, in the same read, unless it is kept.
  std::string next;
  std::string* const also_next = kept_page(kNtxPageSize) != cached_.end() ? nullptr : &next;
  if (!shared_) {
    // Nobody else can change an index we hold exclusively: its header is read once (the size
    // was measured at open).
    if (header_known_) return Status::ok();
    const Status status = read_ntx_header(*file_, &header_, nullptr, also_next);
    if (!status.is_ok()) return status;
  } else {
    NtxHeader now;
    bool changed = false;
    // The size is measured again only after another program's change (it was measured at open).
    const Status status = begin_read_section(
        *file_, read_lock_, header_.large_file, header_known_ ? &header_ : nullptr, &now,
        header_known_ ? &file_size_ : nullptr, &changed, &lock_held_, also_next);
    if (!status.is_ok()) return status;
    // Another program changed the index since we last looked: the saved path and every kept
    // page are stale.
    if (changed) {
      path_.clear();
      cached_.clear();
    }
    header_ = std::move(now);
  }
  header_known_ = true;
  // Kept only when it reads as a page; one that does not is read again, and judged, if the tree
  // ever leads there.
  if (next.size() == kNtxPageSize) {
    auto page = std::make_shared<NtxPage>();
    if (page->decode(kNtxPageSize, next, header_).is_ok()) keep_page(std::move(page));
  }
  return Status::ok();
}

std::vector<std::shared_ptr<const NtxPage>>::iterator NtxIndex::kept_page(uint64_t address) {
  return std::find_if(cached_.begin(), cached_.end(),
                      [address](const auto& page) { return page->address() == address; });
}

void NtxIndex::keep_page(std::shared_ptr<const NtxPage> page) {
  if (cached_.size() == kCachedPages) cached_.erase(cached_.begin());
  cached_.push_back(std::move(page));
}

// Whether the page at `address` lies inside the file. The size known may be from before a
// writer grew the file (the open measures it before its first lock): a page past it is measured
// against the file as it is now, under the read lock, before it is called damage. So the common
// case costs nothing, and only what still does not fit is damage.
Status NtxIndex::check_address(uint64_t address) {
  if (NtxPage::address_in_file(address, file_size_)) return Status::ok();
  if (shared_) {
    const Status status = file_->size(&file_size_);
    if (!status.is_ok()) return status;
    if (NtxPage::address_in_file(address, file_size_)) return Status::ok();
  }
  return Status::corrupt("page address outside the file");
}

Status NtxIndex::read_page(uint64_t address, std::shared_ptr<const NtxPage>* out) {
  Status status = check_address(address);
  if (!status.is_ok()) return status;
  const auto kept = kept_page(address);
  if (kept != cached_.end()) {
    *out = *kept;
    std::rotate(kept, kept + 1, cached_.end());  // now the latest
    return Status::ok();
  }
  std::string bytes(kNtxPageSize, '\0');
  size_t got = 0;
  status = file_->read(address, bytes.size(), bytes.data(), &got);
  if (!status.is_ok()) return status;
  bytes.resize(got);
  auto page = std::make_shared<NtxPage>();
  status = page->decode(address, bytes, header_);
  if (!status.is_ok()) return status;
  keep_page(page);
  *out = std::move(page);
  return Status::ok();
}

int NtxIndex::compare(std::string_view search, std::string_view key) const {
  // Byte order over the search text's own length: a shorter text matches every key it begins.
  const int c = std::memcmp(search.data(), key.data(), std::min(search.size(), key.size()));
  const int sign = c < 0 ? -1 : c > 0 ? 1 : 0;
  return header_.descending ? -sign : sign;
}

// Reads the page one level below the current path, refusing a tree that loops or has no bottom.
Status NtxIndex::enter_page(uint64_t address, std::shared_ptr<const NtxPage>* page) {
  if (path_.size() >= kMaxDepth) return Status::corrupt("tree deeper than any index can be");
  for (const Level& level : path_) {
    if (level.page->address() == address) return Status::corrupt("loop in the tree");
  }
  return read_page(address, page);
}

// Goes down from `address` towards `search`, noting at each level the first key that is not
// before it.
Status NtxIndex::descend(uint64_t address, std::string_view search) {
  for (;;) {
    std::shared_ptr<const NtxPage> page;
    Status status = enter_page(address, &page);
    if (!status.is_ok()) return status;
    uint32_t low = 0;
    uint32_t high = page->count();
    while (low < high) {
      const uint32_t mid = low + (high - low) / 2;
      if (compare(search, page->key(mid)) <= 0) {
        high = mid;
      } else {
        low = mid + 1;
      }
    }
    const uint64_t child = page->child(low);
    path_.push_back({std::move(page), low});
    if (child == 0) return Status::ok();
    address = child;
  }
}

// Goes down from `address` always through the first child, or always through the last.
Status NtxIndex::descend(uint64_t address, Edge edge) {
  for (;;) {
    std::shared_ptr<const NtxPage> page;
    Status status = enter_page(address, &page);
    if (!status.is_ok()) return status;
    const uint32_t slot = edge == Edge::kFirst ? 0 : page->count();
    const uint64_t child = page->child(slot);
    path_.push_back({std::move(page), slot});
    if (child == 0) return Status::ok();
    address = child;
  }
}

// After a descent forward: the current key is the first key at or after the bottom level's
// position, found by climbing up while a level has no key left.
Status NtxIndex::settle() {
  while (!path_.empty() && path_.back().item >= path_.back().page->count()) path_.pop_back();
  if (path_.empty()) {
    at_end_ = true;
    return Status::ok();
  }
  const Level& top = path_.back();
  const uint32_t recno = top.page->recno(top.item);
  if (recno == 0) return Status::corrupt("key without a record number");
  current_key_.assign(top.page->key(top.item));
  current_recno_ = recno;
  at_end_ = false;
  return Status::ok();
}

Status NtxIndex::step_forward() {
  Level& top = path_.back();
  top.item += 1;
  const uint64_t child = top.page->child(top.item);
  if (child != 0) {
    Status status = descend(child, Edge::kFirst);
    if (!status.is_ok()) return status;
  }
  return settle();
}

// One key back from the current one; on the first key the cursor stays where it is.
Status NtxIndex::step_backward(bool* moved) {
  const std::vector<Level> saved = path_;
  const uint64_t child = path_.back().page->child(path_.back().item);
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
  *moved = true;
  return settle();
}

// Finds the current key and record again after another program changed the index. Leaves the
// cursor on that entry (true in *exact) or, when it is gone, on the first entry after it.
Status NtxIndex::relocate(bool* exact) {
  *exact = false;
  const std::string key = current_key_;
  const uint32_t recno = current_recno_;
  path_.clear();
  Status status = descend(header_.root, key);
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
  return in_section([&] {
    const std::string search(key.substr(0, header_.key_length));
    path_.clear();
    Status status = descend(header_.root, search);
    if (status.is_ok()) status = settle();
    if (!status.is_ok()) return status;
    if (!at_end_ && compare(search, current_key_) == 0) {
      *found = true;
    } else {
      at_end_ = true;
      path_.clear();
    }
    return Status::ok();
  });
}

Status NtxIndex::skip_forward() {
  return in_section([&] {
    if (at_end_) return Status::ok();
    if (path_.empty()) {
      bool exact = false;
      const Status status = relocate(&exact);
      if (!status.is_ok() || !exact) return status;  // when gone, the entry after it is next
    }
    return step_forward();
  });
}

Status NtxIndex::skip_backward(bool* moved) {
  *moved = false;
  return in_section([&] {
    if (!at_end_ && path_.empty()) {
      bool exact = false;
      const Status status = relocate(&exact);
      if (!status.is_ok()) return status;
    }
    if (at_end_) {
      path_.clear();
      const Status status = descend(header_.root, Edge::kLast);
      if (!status.is_ok()) return status;
      while (!path_.empty() && path_.back().item == 0) path_.pop_back();
      if (path_.empty()) return Status::ok();  // empty index: stay past the end
      path_.back().item -= 1;
      *moved = true;
      return settle();
    }
    return step_backward(moved);
  });
}

}  // namespace vx::dbfntx
