#include "check/check.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "check/field_check.h"
#include "check/key_expression.h"
#include "dbfntx/format/coding.h"
#include "dbfntx/format/dbf_table.h"
#include "dbfntx/format/file.h"
#include "dbfntx/format/ntx_lock.h"
#include "dbfntx/format/ntx_page.h"
#include "dbfntx/table_files.h"
#include "platform/platform.h"
#include "report/files.h"

namespace vx::check {
namespace {

using dbfntx::DbfLayout;
using dbfntx::NtxHeader;
using dbfntx::NtxPage;
using dbfntx::ReadableFile;
using dbfntx::Status;
using report::join_path;
using report::open_failure;
using report::read_failure;

constexpr uint32_t kDbfHeaderSize = 32;
constexpr char kFieldsEnd = 0x0D;
constexpr char kEndMark = 0x1A;
// Records are read in runs of about this many bytes: few reads, little memory.
constexpr size_t kChunkBytes = size_t{1} << 20;
// A tree deeper than this loops or is damaged: 2^32 keys fit in far fewer levels.
constexpr int kMaxDepth = 64;
// A walk that another program's writes keep spoiling is given up after this many tries.
constexpr int kWalkTries = 3;

std::string hex_byte(unsigned char b) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", b);
  return text;
}

// Opens a file shared, as the driver does; an exclusive holder elsewhere is reported at once.
std::unique_ptr<ReadableFile> open_shared(std::string_view folder, FileReport& report) {
  int os_code = 0;
  auto file = dbfntx::open_platform_file(join_path(folder, report.file), platform::Share::kShared,
                                         &os_code);
  if (!file) report.give_up(open_failure(os_code));
  return file;
}

// Reads exactly n bytes at `offset`; *whole says whether all of them were there.
Status read_bytes(ReadableFile& file, uint64_t offset, size_t n, std::string* out, bool* whole) {
  out->assign(n, '\0');
  size_t got = 0;
  Status status = file.read(offset, n, out->data(), &got);
  out->resize(got);
  *whole = got == n;
  return status;
}

// "1 record", "2 records".
std::string counted(uint64_t n, const std::string& thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

uint64_t key_hash(std::string_view key) {
  uint64_t h = 14695981039346656037ULL;  // FNV-1a
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return h;
}

// --------------------------------------------------------------------------------------------
// The table.

struct Table {
  ReadableFile* file = nullptr;
  FileReport* report = nullptr;
  uint64_t size = 0;
  bool usable = false;  // the header could be read: records and fields are known
  DbfLayout layout;
  uint64_t records = 0;
  std::vector<uint64_t> key_hashes;  // by record number - 1, when the index's key is evaluated
};

// The header, the field descriptors, and the record count against the file size.
void check_table_header(Table& t) {
  FileReport& r = *t.report;
  std::string head;
  bool whole = false;
  Status status = read_bytes(*t.file, 0, kDbfHeaderSize, &head, &whole);
  if (status.is_ok()) status = t.file->size(&t.size);
  if (!status.is_ok()) return r.give_up(read_failure(status));
  if (!whole) {
    return r.add(Problem::At::kFile, 0,
                 "shorter than a table header (" + std::to_string(head.size()) + " bytes)");
  }
  status = t.layout.decode_header(head);
  if (!status.is_ok()) {
    return r.add(Problem::At::kFile, 0,
                 status.why() + " (" + hex_byte(static_cast<unsigned char>(head[0])) + ")");
  }
  std::string descriptors;
  status = read_bytes(*t.file, kDbfHeaderSize, t.layout.header_length - kDbfHeaderSize,
                      &descriptors, &whole);
  if (!status.is_ok()) return r.give_up(read_failure(status));
  if (!whole) {
    return r.add(Problem::At::kFile, 0,
                 "header length " + std::to_string(t.layout.header_length) +
                     " points past the end of the file");
  }
  status = t.layout.decode_fields(descriptors);
  if (!status.is_ok()) return r.add(Problem::At::kFile, 0, status.why());
  t.usable = true;

  size_t end = 0;
  while (end + 32 <= descriptors.size() && descriptors[end] != kFieldsEnd) end += 32;
  if (end >= descriptors.size() || descriptors[end] != kFieldsEnd) {
    r.add(Problem::At::kFile, 0, "the field descriptors have no end mark (0x0D)");
  }
  const uint32_t length_word = dbfntx::decode_fixed16(head.data() + 10);
  if (length_word != t.layout.record_length) {
    r.add(Problem::At::kFile, 0,
          "header gives records of " + std::to_string(length_word) + " bytes, its fields make " +
              std::to_string(t.layout.record_length));
  }

  // The file's size decides the count, as the readers decide it; the header should agree, and
  // one end mark should follow the last record.
  const uint64_t data = t.size > t.layout.header_length ? t.size - t.layout.header_length : 0;
  t.records = data / t.layout.record_length;
  const uint64_t rest = data % t.layout.record_length;
  const uint32_t header_count = dbfntx::decode_fixed32(head.data() + 4);
  if (header_count != t.records) {
    r.add(Problem::At::kFile, 0,
          "header says " + std::to_string(header_count) + " records, the file holds " +
              std::to_string(t.records));
  }
  if (rest == 0) {
    r.add(Problem::At::kFile, 0, "no end mark (0x1A) after the last record");
  } else if (rest == 1) {
    std::string last;
    status = read_bytes(*t.file, t.size - 1, 1, &last, &whole);
    if (!status.is_ok()) return r.give_up(read_failure(status));
    if (whole && last[0] != kEndMark) {
      r.add(Problem::At::kFile, 0,
            "the file ends in " + hex_byte(static_cast<unsigned char>(last[0])) +
                " where the end mark 0x1A belongs");
    }
  } else {
    r.add(Problem::At::kRecord, t.records + 1,
          "record " + std::to_string(t.records + 1) + " is cut short: the file ends " +
              std::to_string(rest) + " bytes into its " + std::to_string(t.layout.record_length));
  }
}

// Every record, in one pass in large runs: its deletion flag, its fields' bytes, and its key
// when the index's key can be evaluated.
void check_records(Table& t, const KeyExpression* key, Progress* progress) {
  FileReport& r = *t.report;
  const uint32_t length = t.layout.record_length;
  const uint64_t per_run = std::max<uint64_t>(1, kChunkBytes / length);
  if (key != nullptr) t.key_hashes.assign(t.records, 0);
  if (progress) progress->begin(r.file, t.records);
  uint64_t deleted = 0;
  std::string run;
  for (uint64_t first = 1; first <= t.records; first += per_run) {
    const uint64_t count = std::min(per_run, t.records - first + 1);
    bool whole = false;
    const Status status = read_bytes(*t.file, t.layout.header_length + (first - 1) * length,
                                     count * length, &run, &whole);
    if (!status.is_ok()) {
      if (progress) progress->end();
      return r.give_up(read_failure(status));
    }
    if (!whole) {
      // The file shrank under us: what is gone cannot be judged.
      r.add(Problem::At::kRecord, first + run.size() / length,
            "record " + std::to_string(first + run.size() / length) +
                " cannot be read: the file ended");
      t.records = first - 1 + run.size() / length;
      if (key != nullptr) t.key_hashes.resize(t.records);
    }
    for (uint64_t k = 0; k < count && (k + 1) * length <= run.size(); ++k) {
      const uint64_t recno = first + k;
      const std::string_view record(run.data() + k * length, length);
      const char flag = record[0];
      if (flag == '*') {
        ++deleted;
      } else if (flag != ' ') {
        r.add(Problem::At::kRecord, recno,
              "record " + std::to_string(recno) + ": deletion flag " +
                  hex_byte(static_cast<unsigned char>(flag)) + " is neither blank nor \"*\"");
      }
      for (const auto& field : t.layout.fields) {
        std::string what = field_problem(field, dbfntx::field_bytes(field, record));
        if (!what.empty()) {
          r.add(Problem::At::kRecord, recno, "record " + std::to_string(recno) + ": " + what);
        }
      }
      if (key != nullptr) t.key_hashes[recno - 1] = key_hash(key->key(record));
    }
    if (progress) progress->advance(first - 1 + count);
  }
  if (progress) progress->end();
  r.facts = counted(t.records, "record") + ", " + std::to_string(deleted) + " deleted";
}

// --------------------------------------------------------------------------------------------
// The index.

// One walk of the whole tree in key order, each page read once under the read lock. A change
// by another program in the middle (the header's stamp moved) spoils the walk: it starts over.
class IndexWalk {
 public:
  IndexWalk(ReadableFile& file, FileReport& report, const NtxHeader& header, uint64_t size,
            dbfntx::NtxReadLock& lock)
      : file_(file), report_(report), header_(header), size_(size), lock_(lock) {}

  // Compares the keys with the table's records (its count, and their keys when hashed).
  void compare_with(Table* table, const KeyExpression* key) {
    table_ = table;
    key_ = key;
  }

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
    if (!failure_.is_ok() || changed_) {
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

 private:
  bool stopped() const { return changed_ || !failure_.is_ok(); }

  std::string page_at(uint64_t address) const { return "page at " + std::to_string(address); }

  // Reads a page under the read lock, after making sure nobody changed the index since the walk
  // began.
  bool read_page(uint64_t address, std::string* bytes) {
    failure_ = lock_.acquire(file_, header_.large_file);
    if (!failure_.is_ok()) return false;
    std::string head;
    bool whole = false;
    failure_ = read_bytes(file_, 0, dbfntx::kNtxPageSize, &head, &whole);
    NtxHeader now;
    if (failure_.is_ok() && (!now.decode(head).is_ok() || !now.same_stamp(header_))) {
      changed_ = true;
    }
    if (failure_.is_ok() && !changed_) {
      failure_ = read_bytes(file_, address, dbfntx::kNtxPageSize, bytes, &whole);
    }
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
      return report_.add(Problem::At::kPage, address,
                         page_at(address) + ": record number " + std::to_string(recno) +
                             " lies outside the table (" + std::to_string(table_->records) +
                             " records)");
    }
    if (coverage_[recno] != 0) {
      report_.add(Problem::At::kPage, address,
                  page_at(address) + ": record " + std::to_string(recno) +
                      " is in the index a second time");
    }
    coverage_[recno] = 1;
    if (key_ && !table_->key_hashes.empty() && table_->key_hashes[recno - 1] != key_hash(key)) {
      std::string text = page_at(address) + ": key " + quoted(key) + " of record " +
                         std::to_string(recno) + " differs from the record's key";
      // Only a shown problem is worth a second read of its record.
      std::string record;
      bool whole = false;
      const uint32_t length = table_->layout.record_length;
      if (!report_.full() &&
          read_bytes(*table_->file, table_->layout.header_length + uint64_t{recno - 1} * length,
                     length, &record, &whole)
              .is_ok() &&
          whole) {
        text += " " + quoted(key_->key(record));
      }
      report_.add(Problem::At::kPage, address, text);
    }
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
  std::string previous_;
  bool have_previous_ = false;
  int leaf_depth_ = -1;
  uint64_t keys_ = 0;
  bool changed_ = false;
  Status failure_ = Status::ok();
};

// The index header, read under the read lock. False when there is nothing more to check.
bool read_index_header(ReadableFile& file, FileReport& r, dbfntx::NtxReadLock& lock,
                       NtxHeader* header, uint64_t* size) {
  // The signature says which lock scheme the writers use; everything is then read under it.
  std::string bytes;
  bool whole = false;
  Status status = read_bytes(file, 0, 2, &bytes, &whole);
  if (!status.is_ok()) return r.give_up(read_failure(status)), false;
  header->large_file = whole && NtxHeader::is_large_file(dbfntx::decode_fixed16(bytes.data()));
  status = lock.acquire(file, header->large_file);
  if (!status.is_ok()) return r.give_up(read_failure(status)), false;
  status = read_bytes(file, 0, dbfntx::kNtxPageSize, &bytes, &whole);
  if (status.is_ok()) status = file.size(size);
  lock.release(file);
  if (!status.is_ok()) return r.give_up(read_failure(status)), false;
  status = header->decode(bytes);
  if (!status.is_ok()) return r.add(Problem::At::kFile, 0, status.why()), false;
  return true;
}

void check_pair(std::string_view folder, const TableAndIndex& pair, Progress* progress,
                Report& report) {
  FileReport table_report;
  table_report.file = pair.table + ".dbf";
  FileReport index_report;
  index_report.file = pair.index + ".ntx";
  auto table_file = open_shared(folder, table_report);
  auto index_file = open_shared(folder, index_report);

  Table table;
  table.report = &table_report;
  if (table_file) {
    table.file = table_file.get();
    check_table_header(table);
  }
  dbfntx::NtxReadLock lock;
  NtxHeader header;
  uint64_t index_size = 0;
  const bool index_readable =
      index_file && read_index_header(*index_file, index_report, lock, &header, &index_size);

  std::optional<KeyExpression> key;
  const bool compare =
      index_readable && table.usable && table_report.outcome != FileReport::Outcome::kNotChecked;
  if (compare) key = KeyExpression::parse(header.key_expression, table.layout, header.key_length);
  if (table.usable && table_report.outcome != FileReport::Outcome::kNotChecked) {
    check_records(table, key ? &*key : nullptr, progress);
  }
  if (index_readable) {
    const bool with_table = compare && table_report.outcome != FileReport::Outcome::kNotChecked;
    const FileReport before = index_report;
    Status failure = Status::ok();
    bool done = false;
    for (int attempt = 0; attempt < kWalkTries && !done; ++attempt) {
      index_report = before;
      IndexWalk walk(*index_file, index_report, header, index_size, lock);
      if (with_table) walk.compare_with(&table, key ? &*key : nullptr);
      done = walk.run(progress, &failure);
      if (!done && !failure.is_ok()) break;
      if (!done) {
        // Another program changed the index: start again from its new header.
        if (!read_index_header(*index_file, index_report, lock, &header, &index_size)) {
          done = true;
        }
      }
    }
    if (!done) {
      index_report.give_up(failure.is_ok() ? "the index kept changing while it was read"
                                           : read_failure(failure));
    } else if (!with_table) {
      index_report.note = "not compared with its table, which could not be read";
    } else if (!key) {
      index_report.note = "key expression " + quoted(header.key_expression) +
                          " not evaluated: structure and coverage only";
    }
  }
  report.files.push_back(std::move(table_report));
  report.files.push_back(std::move(index_report));
}

}  // namespace

void FileReport::add(Problem::At at, uint64_t where, std::string text) {
  if (outcome == Outcome::kOk) outcome = Outcome::kProblems;
  if (full()) {
    ++more;
  } else {
    problems.push_back({at, where, std::move(text)});
  }
}

void FileReport::give_up(std::string why) {
  outcome = Outcome::kNotChecked;
  not_checked = std::move(why);
}

int Report::exit_code() const {
  int code = 0;
  for (const FileReport& file : files) {
    if (file.outcome == FileReport::Outcome::kNotChecked) return 2;
    if (file.outcome == FileReport::Outcome::kProblems) code = 1;
  }
  return code;
}

std::vector<TableAndIndex> default_pairs() {
  return {{"supplrs", "supnum"}, {"customer", "cusnum"}, {"imerch", "imercode"},
          {"iraw", "irawcode"},  {"istock", "istkcode"}, {"ilookup", "ilookup"}};
}

Report check_database(std::string_view folder, const std::vector<TableAndIndex>& pairs,
                      Progress* progress) {
  Report report;
  report.folder = std::string(folder);
  for (const TableAndIndex& pair : pairs) check_pair(folder, pair, progress, report);
  return report;
}

}  // namespace vx::check
