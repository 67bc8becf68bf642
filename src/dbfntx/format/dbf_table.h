// A DBF table file, read only: the header and field descriptors are decoded once at open, records
// are read one at a time on demand. Nothing is ever written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbfntx/format/file.h"
#include "dbfntx/format/status.h"

namespace vx::dbfntx {

// The bits of a field descriptor's flags byte.
inline constexpr unsigned char kFieldSystem = 0x01;  // hidden: room in the record, no field to read
inline constexpr unsigned char kFieldNullable = 0x02;
inline constexpr unsigned char kFieldBinary = 0x04;
inline constexpr unsigned char kFieldAutoIncrement = 0x08;

struct FieldDesc {
  std::string name;  // upper case, at most 10 characters
  char type = 'C';
  uint32_t offset = 0;  // within the record, after the deletion byte
  uint32_t length = 0;  // what it takes in the record, which readers go by
  int decimals = 0;
  // What the descriptor states; it differs from `length` where the type fixes the length (D, L,
  // the integer types 2 and 4, a memo of a version-0xE5 table).
  uint32_t declared_length = 0;
  // The descriptor's flags byte when the table's flags are honoured (DbfLayout::flags_honoured),
  // otherwise 0.
  unsigned char flags = 0;
};

// The bytes of a field in a record read by DbfTable::read_record (or a blank record).
inline std::string_view field_bytes(const FieldDesc& field, std::string_view record) {
  return record.substr(field.offset, field.length);
}

// A record's first byte, its deletion mark: "*" deleted and " " not, "D" and "E" the encrypted
// forms of the two. Every reader takes any other byte for "not deleted"; it is kOther only so
// that a check can say so.
enum class DeletionMark { kDeleted, kNotDeleted, kOther };
inline DeletionMark deletion_mark(char flag) {
  switch (flag) {
    case '*':
    case 'D':
      return DeletionMark::kDeleted;
    case ' ':
    case 'E':
      return DeletionMark::kNotDeleted;
    default:
      return DeletionMark::kOther;
  }
}
// Whether the record (as read by DbfTable::read_record) carries the deletion mark.
inline bool is_deleted(std::string_view record) {
  return !record.empty() && deletion_mark(record[0]) == DeletionMark::kDeleted;
}

// The layout a table's header describes: where the records start, how long each is, and its
// fields. Decoded from the header bytes alone, so that it can be used without a table open.
struct DbfLayout {
  unsigned char version = 0;
  uint32_t header_length = 0;
  uint32_t record_length = 1;
  bool smt_memo = false;
  // Whether the descriptors' flags bytes are taken as written. Old writers left junk there, so
  // readers honour them only in a table of the kind that always carries flags, or when no
  // descriptor looks written by such a writer (see decode_fields).
  bool flags_honoured = false;
  // The language driver byte (offset 29): which code page the table's text is in, by the
  // numbering the xBase programs share; 0 names none. Told, never acted on, here.
  uint8_t language_driver = 0;
  std::vector<FieldDesc> fields;

  // Decodes the first 32 bytes: version byte, header length and language driver. Damage: an unknown
  // version, a header length below 32, or fewer than 32 bytes.
  Status decode_header(std::string_view first_bytes);
  // The bytes of whole field descriptors the header length makes room for after the first 32:
  // what every reader reads. Bytes past the last whole descriptor (the end mark, mostly) are never
  // read, so a file may end before them.
  uint32_t descriptor_bytes() const { return (header_length - 32) / 32 * 32; }
  // Decodes the field descriptors that follow the first 32 bytes, up to the terminator; sets
  // record_length and flags_honoured. Damage: an empty name, a type or length not valid, records
  // over 65535 bytes, a nullable field (flags honoured) or a varbinary one in a table without
  // the _NullFlags system field.
  Status decode_fields(std::string_view descriptors);
};

// A table's records read once from the first to the last in runs of about kRecordRunBytes: few
// reads, and memory that does not grow with the table. What every reader that goes through a whole
// table reads it with.
inline constexpr size_t kRecordRunBytes = size_t{1} << 20;

class RecordRuns {
 public:
  // Records 1 to `records` of a table of that layout in `file`, which must outlive the runs.
  RecordRuns(ReadableFile& file, const DbfLayout& layout, uint64_t records);

  // Reads the next run: false at the end, and when the read failed (status() says why). A run
  // that the file's end cuts short holds the whole records the file still has, and is the last.
  bool next();
  const Status& status() const { return status_; }

  uint64_t first() const { return first_; }  // the record number of the run's first record
  uint64_t count() const { return count_; }  // the whole records the run holds
  bool cut_short() const { return cut_short_; }
  // Record first() + k, 0 <= k < count().
  std::string_view record(uint64_t k) const {
    return std::string_view(run_.data() + k * length_, length_);
  }

 private:
  ReadableFile& file_;
  uint64_t header_length_;
  uint32_t length_;
  uint64_t records_;
  uint64_t per_run_;
  uint64_t first_ = 1;
  uint64_t count_ = 0;
  bool cut_short_ = false;
  Status status_ = Status::ok();
  std::string run_;
};

class DbfTable {
 public:
  // Reads and checks the header of the table in `file`. On failure *out stays empty and the
  // status says why: damage, or the file's own failure.
  static Status open(std::unique_ptr<ReadableFile> file, std::unique_ptr<DbfTable>* out);

  const DbfLayout& layout() const { return layout_; }
  const std::vector<FieldDesc>& fields() const { return layout_.fields; }

  // The field of that name, letter case ignored; null when the table has none.
  const FieldDesc* find_field(std::string_view name) const;

  // The number of records, from the file size when it was last measured (the header's count is
  // not trusted).
  uint64_t record_count() const { return record_count_; }

  // Measures the file again: a shared table may grow while it is open. A size the file will not
  // give is that failure, and the count stays as it was.
  Status recount();

  // Reads record `recno` (1-based, within record_count) into *record (the record length in
  // bytes). A record cut short by the end of the file is damage.
  Status read_record(uint64_t recno, std::string* record) { return read_records(recno, 1, record); }

  // Reads `count` records from `first` on (all within record_count) in one read into *records,
  // one after another: for reading a whole table in few reads. A run cut short is damage.
  Status read_records(uint64_t first, uint64_t count, std::string* records);

  // Every record of the table, from the first to record_count, in runs (RecordRuns, below).
  RecordRuns records() const;

  // A record of blanks: what the end-of-file position reads as.
  std::string blank_record() const { return std::string(layout_.record_length, ' '); }

 private:
  DbfTable() = default;
  Status load();
  void set_record_count(uint64_t file_size);

  std::unique_ptr<ReadableFile> file_;
  DbfLayout layout_;
  uint64_t record_count_ = 0;
};

}  // namespace vx::dbfntx
