// The index walk: the whole tree in key order, each page read once under the read lock, and
// its keys compared with the table's records.
//
// On a live database the table was scanned before the walk, so a writer's work in between can
// make a record number lie past the table as measured, or a record's key differ from the key
// taken in the scan. Such findings are kept aside and looked at again after the walk, in one
// more read-lock section: when the index is still as walked, the table is measured again and the
// record read again, and only what still holds is reported. When the index changed, the walk
// starts over from its new header.
#include <algorithm>
#include <cstring>

#include "check/check_parts.h"
#include "check/field_check.h"
#include "dbfntx/format/coding.h"
#include "dbfntx/format/ntx_section.h"

namespace vx::check {
namespace {

using dbfntx::NtxHeader;
using dbfntx::NtxPage;
using dbfntx::ReadableFile;
using dbfntx::Status;

// A tree deeper than this loops or is damaged: 2^32 keys fit in far fewer levels.
constexpr int kMaxDepth = 64;
// A walk that another program's writes keep spoiling is given up after this many tries.
constexpr int kWalkTries = 3;
// Findings a writer could explain that are looked at again; more than this many is no writer's
// doing, and the rest are reported as found.
constexpr size_t kMaxSuspects = 65536;

std::string lock_refused(const Status& status) {
  return "the index's read lock was refused (system code " + std::to_string(status.os_code()) + ")";
}

// A comparison with the table that failed during the walk and that a writer could explain.
struct Suspect {
  enum class Kind { kOutside, kDiffers };
  Kind kind = Kind::kOutside;
  uint64_t page = 0;
  uint32_t recno = 0;
  std::string key;  // the index's key
};

class IndexWalk {
 public:
  IndexWalk(ReadableFile& file, FileReport& report, const NtxHeader& header, uint64_t size,
            dbfntx::NtxReadLock& lock, Table* table, const KeyExpression* key)
      : file_(file),
        report_(report),
        header_(header),
        size_(size),
        lock_(lock),
        table_(table),
        key_(table != nullptr ? key : nullptr) {}

  // False when the index changed under the walk or a read failed (*failure then says which).
  bool run(Progress* progress, Status* failure) {
    seen_pages_.assign(size_ / dbfntx::kNtxPageSize + 1, 0);
    if (table_) coverage_.assign(table_->records + 1, 0);
    progress_ = progress;
    if (progress_) progress_->begin(report_.file, table_ ? table_->records : 0);
    if (!NtxPage::address_in_file(header_.root, size_)) {
      report_.add(Problem::At::kFile, 0,
                  "the root page at " + std::to_string(header_.root) + " lies outside the file");
    } else {
      visit(header_.root, 1);
    }
    if (progress_) progress_->end();
    if (table_ && !stopped() && (!suspects_.empty() || some_missing())) confirm();
    if (stopped()) {
      *failure = failure_;
      return false;
    }
    if (table_) {
      for (uint64_t recno = 1; recno <= table_->records; ++recno) {
        if (coverage_[recno] == 0) {
          report_.add(Problem::At::kRecord, recno,
                      "record " + std::to_string(recno) + " is not in the index");
        }
      }
    }
    report_.facts =
        counted(keys_, "key") + ", " + counted(leaf_depth_ < 0 ? 0 : leaf_depth_, "level");
    return true;
  }

  // Why the walk stopped: the read lock was refused (rather than a read).
  bool lock_was_refused() const { return lock_refused_; }

 private:
  bool stopped() const { return changed_ || !failure_.is_ok(); }

  std::string page_at(uint64_t address) const { return "page at " + std::to_string(address); }

  // Begins a read-lock section; false (the walk stops) when the index is no longer as it was when
  // the walk began, or the lock or a read failed. The lock is held only when true.
  bool begin_section() {
    NtxHeader now;
    bool changed = false;
    bool locked = false;
    const Status status = dbfntx::begin_read_section(file_, lock_, header_.large_file, &header_,
                                                     &now, nullptr, &changed, &locked);
    if (status.is_ok() && !changed) return true;
    if (locked) lock_.release(file_);
    if (status.is_ok() || status.is_corrupt()) {
      // Changed, or damaged since: the next try reads the header from the start.
      changed_ = true;
    } else {
      failure_ = status;
      lock_refused_ = !locked;
    }
    return false;
  }

  bool read_page(uint64_t address, std::string* bytes) {
    if (!begin_section()) return false;
    bool whole = false;
    failure_ = read_bytes(file_, address, dbfntx::kNtxPageSize, bytes, &whole);
    lock_.release(file_);
    return !stopped();
  }

  void visit(uint64_t address, int depth) {
    if (depth > kMaxDepth) {
      return report_.add(Problem::At::kPage, address,
                         page_at(address) + ": the tree is deeper than any index can be");
    }
    seen_pages_[address / dbfntx::kNtxPageSize] = 1;
    std::string bytes;
    if (!read_page(address, &bytes)) return;
    NtxPage page;
    const Status status = page.decode(address, bytes, header_);
    if (!status.is_ok()) {
      return report_.add(Problem::At::kPage, address, page_at(address) + ": " + status.why());
    }
    bool leaf = true;
    bool some_without = false;
    for (uint32_t i = 0; i <= page.count(); ++i) {
      if (page.child(i) == 0) {
        some_without = true;
      } else {
        leaf = false;
      }
    }
    if (!leaf && some_without && page.count() > 0) {
      report_.add(Problem::At::kPage, address,
                  page_at(address) + ": some keys have pages below them and some do not");
    }
    if (leaf) {
      if (leaf_depth_ < 0) {
        leaf_depth_ = depth;
      } else if (depth != leaf_depth_) {
        report_.add(Problem::At::kPage, address,
                    page_at(address) + ": a leaf at depth " + std::to_string(depth) +
                        ", the first leaf was at depth " + std::to_string(leaf_depth_));
      }
    }
    for (uint32_t i = 0; i <= page.count() && !stopped(); ++i) {
      const uint64_t child = page.child(i);
      if (child != 0) descend(address, child, depth + 1);
      if (i < page.count() && !stopped()) take_key(address, page.key(i), page.recno(i));
    }
  }

  void descend(uint64_t from, uint64_t child, int depth) {
    if (!NtxPage::address_in_file(child, size_)) {
      return report_.add(
          Problem::At::kPage, from,
          page_at(from) + ": a child page at " + std::to_string(child) + " lies outside the file");
    }
    if (seen_pages_[child / dbfntx::kNtxPageSize]) {
      return report_.add(
          Problem::At::kPage, from,
          page_at(from) + ": the page at " + std::to_string(child) + " is reached a second time");
    }
    visit(child, depth);
  }

  void take_key(uint64_t address, std::string_view key, uint32_t recno) {
    ++keys_;
    if (have_previous_) {
      int order = std::memcmp(previous_.data(), key.data(), key.size());
      if (header_.descending) order = -order;
      if (order > 0) {
        report_.add(Problem::At::kPage, address,
                    page_at(address) + ": key " + quoted(key) + " (record " +
                        std::to_string(recno) + ") comes after " + quoted(previous_));
      }
    }
    previous_.assign(key);
    have_previous_ = true;
    if (progress_ && keys_ % 4096 == 0) progress_->advance(keys_);
    if (!table_) return;
    if (recno == 0 || recno > table_->records) {
      return suspect({Suspect::Kind::kOutside, address, recno, std::string(key)});
    }
    mark_covered(address, recno);
    if (key_ && !table_->key_hashes.empty() && table_->key_hashes[recno - 1] != key_hash(key)) {
      suspect({Suspect::Kind::kDiffers, address, recno, std::string(key)});
    }
  }

  void mark_covered(uint64_t address, uint32_t recno) {
    if (coverage_[recno] != 0) {
      report_.add(Problem::At::kPage, address,
                  page_at(address) + ": record " + std::to_string(recno) +
                      " is in the index a second time");
    }
    coverage_[recno] = 1;
  }

  void suspect(Suspect s) {
    if (suspects_.size() < kMaxSuspects) {
      suspects_.push_back(std::move(s));
    } else {
      report_suspect(s, table_->records, nullptr);
    }
  }

  void report_suspect(const Suspect& s, uint64_t records, const std::string* record) {
    if (s.kind == Suspect::Kind::kOutside) {
      return report_.add(Problem::At::kPage, s.page,
                         page_at(s.page) + ": record number " + std::to_string(s.recno) +
                             " lies outside the table (" + counted(records, "record") + ")");
    }
    std::string text = page_at(s.page) + ": key " + quoted(s.key) + " of record " +
                       std::to_string(s.recno) + " differs from the record's key";
    if (record != nullptr) text += " " + quoted(key_->key(*record));
    report_.add(Problem::At::kPage, s.page, text);
  }

  bool some_missing() const {
    return std::find(coverage_.begin() + 1, coverage_.end(), 0) != coverage_.end();
  }

  // Looks again, under the read lock and with the index as walked, at what a writer could have
  // caused: the table is measured again and each record read again. A record missing from the
  // index as walked is still missing when the index has not changed since.
  void confirm() {
    if (!begin_section()) return;
    uint64_t records_now = table_->records;
    (void)table_->measure(&records_now);  // unmeasurable: judged by the scan's count
    if (records_now > table_->records) coverage_.resize(records_now + 1, 0);
    std::string record;
    for (const Suspect& s : suspects_) {
      const bool readable = s.recno != 0 && s.recno <= records_now &&
                            (key_ == nullptr || table_->read_record(s.recno, &record));
      if (s.kind == Suspect::Kind::kOutside) {
        if (s.recno == 0 || s.recno > records_now) {
          report_suspect(s, records_now, nullptr);
          continue;
        }
        // A record appended since the scan, with its key.
        mark_covered(s.page, s.recno);
        if (readable && key_ && key_->key(record) != s.key)
          report_suspect({Suspect::Kind::kDiffers, s.page, s.recno, s.key}, records_now, &record);
      } else if (!readable || key_->key(record) != s.key) {
        report_suspect(s, records_now, readable ? &record : nullptr);
      }
    }
    lock_.release(file_);
  }

  ReadableFile& file_;
  FileReport& report_;
  NtxHeader header_;
  uint64_t size_;
  dbfntx::NtxReadLock& lock_;
  Table* table_ = nullptr;
  const KeyExpression* key_ = nullptr;
  Progress* progress_ = nullptr;

  std::vector<uint8_t> seen_pages_;  // by page number
  std::vector<uint8_t> coverage_;    // by record number: met in the index
  std::vector<Suspect> suspects_;
  std::string previous_;
  bool have_previous_ = false;
  int leaf_depth_ = -1;
  uint64_t keys_ = 0;
  bool changed_ = false;
  bool lock_refused_ = false;
  Status failure_ = Status::ok();
};

}  // namespace

bool read_index_header(ReadableFile& file, FileReport& r, dbfntx::NtxReadLock& lock,
                       NtxHeader* header, uint64_t* size) {
  // The first section learns the lock scheme from the header it reads under the default one
  // (format/ntx_section.h); everything after is read under the writers' own scheme.
  bool changed = false;
  bool locked = false;
  const Status status =
      dbfntx::begin_read_section(file, lock, false, nullptr, header, size, &changed, &locked);
  if (locked) lock.release(file);
  if (status.is_corrupt()) return r.add(Problem::At::kFile, 0, status.why()), false;
  if (!status.is_ok()) {
    return r.give_up(locked ? read_failure(status) : lock_refused(status)), false;
  }
  return true;
}

void walk_index(ReadableFile& file, FileReport& report, dbfntx::NtxReadLock& lock, NtxHeader header,
                uint64_t size, Table* table, const KeyExpression* key, Progress* progress) {
  const FileReport before = report;
  Status failure = Status::ok();
  bool refused = false;
  for (int attempt = 0; attempt < kWalkTries; ++attempt) {
    report = before;
    IndexWalk walk(file, report, header, size, lock, table, key);
    if (walk.run(progress, &failure)) return;
    refused = walk.lock_was_refused();
    if (!failure.is_ok()) break;
    // Another program changed the index: start again from its new header.
    if (!read_index_header(file, report, lock, &header, &size)) return;
  }
  report.give_up(failure.is_ok() ? "the index kept changing while it was read"
                 : refused       ? lock_refused(failure)
                                 : read_failure(failure));
}

}  // namespace vx::check
