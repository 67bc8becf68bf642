// A DBF table file, read only in effect: the header and field descriptors are decoded once at
// open, records are read one at a time on demand. Nothing is ever written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbfntx/status.h"
#include "platform/platform.h"
#include "runtime/value.h"

namespace vx::dbfntx {

struct FieldDesc {
  std::string name;  // upper case, at most 10 characters
  char type = 'C';
  uint32_t offset = 0;  // within the record, after the deletion byte
  uint32_t length = 0;
  int decimals = 0;
};

class DbfTable {
 public:
  // Opens the file read-write (read only when asked) in the sharing mode given and decodes its
  // header. On failure *out stays empty and the status says why.
  static Status open(std::string_view path, platform::Share share, bool read_only,
                     std::unique_ptr<DbfTable>* out);

  bool shared() const { return shared_; }
  const std::vector<FieldDesc>& fields() const { return fields_; }
  uint32_t record_length() const { return record_length_; }

  // The field of that name, letter case ignored; null when the table has none.
  const FieldDesc* find_field(std::string_view name) const;

  // The number of records, from the file size (the header's count is not trusted). A shared
  // table may grow while it is open: `refresh` measures the file again.
  uint64_t record_count(bool refresh);

  // Reads record `recno` (1-based, within record_count) into *record (record_length bytes).
  Status read_record(uint64_t recno, std::string* record) const;

  // A record of blanks: what the end-of-file position reads as.
  std::string blank_record() const { return std::string(record_length_, ' '); }

  // The value of a field in a record read by read_record (or a blank record).
  static Value field_value(const FieldDesc& field, std::string_view record);

 private:
  DbfTable() = default;
  Status load();

  platform::File file_;
  bool shared_ = false;
  uint32_t header_length_ = 0;
  uint32_t record_length_ = 1;
  uint64_t record_count_ = 0;
  std::vector<FieldDesc> fields_;
};

}  // namespace vx::dbfntx
