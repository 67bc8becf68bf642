/*
 * Opens a DBF table and turns its header into a field list, then serves records and field values
 * on demand. A table is made by open, which hands it out only after load has accepted the header;
 * load fixes the header length, the record length and each field's offset, and the record count
 * and record positions are computed from these. A caller then reads a record into its own buffer
 * with read_record and cuts values out of it with field_value, which needs no table.
 */
#include "dbfntx/dbf_table.h"

#include <cctype>

#include "dbfntx/field_decode.h"

namespace vx::dbfntx {
namespace {

constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kDescriptorSize = 32;
constexpr uint32_t kMaxRecordLength = 65535;

// The low byte comes first: bytes 0x61 0x01 give 0x161, which is 353.
uint32_t u16_at(const unsigned char* p) {
  return p[0] | (p[1] << 8);
}

// Version bytes of tables whose records can be read as they are stored.
bool readable_version(unsigned char v) {
  switch (v) {
    case 0x03:
    case 0x07:
    case 0x83:
    case 0x87:
    case 0x30:
    case 0x31:
    case 0x32:
    case 0xE5:
    case 0xF5:
      return true;
    default:
      return false;  // unknown, or encrypted (0x06, 0x86, 0xE6, 0xF6): no way to read it
  }
}

bool is_blank_byte(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The field name of a descriptor: up to the first NUL of its first 10 bytes, leading white space
// skipped, upper-cased, trailing blanks trimmed.
std::string field_name(const unsigned char* d) {
  size_t end = 0;
  while (end < 10 && d[end] != 0) ++end;
  size_t begin = 0;
  while (begin < end && is_blank_byte(static_cast<char>(d[begin]))) ++begin;
  // Names are stored in upper case because find_field folds only the name it is asked for.
  std::string name;
  for (size_t k = begin; k < end; ++k) {
    name += static_cast<char>(std::toupper(d[k]));
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// The length a field takes in the record, by its type; 0 when the descriptor is not valid.
uint32_t field_length(char type, const unsigned char* d, bool smt_memo) {
  const uint32_t len = d[16];
  switch (type) {
    case 'C':
      // Byte 17 is the high byte of a character field's length: 44 in byte 16 and 1 in byte 17
      // make 300.
      return len + 256u * d[17];
    case 'N':
    case 'F':
    case 'I':
    case 'Y':
    case '2':
    case '4':
    case 'Q':
    case 'V':
    case 'P':
    case 'W':
    case 'G':
    case '0':
    case 0x1C:
      return len;
    case 'D':
      // Only widths 3 and 4 are kept; with any other declared width the field still takes 8 bytes,
      // and the fields after it are placed accordingly.
      return len == 3 || len == 4 ? len : 8;
    case 'L':
      return 1;
    case 'M':
      return smt_memo ? 10 : len;
    case 'B':
    case '8':
    case '@':
    case '=':
    case '^':
      return len == 8 ? 8 : 0;
    case 'T':
      return len == 4 || len == 8 ? len : 0;
    case '+':
      return len == 4 ? 4 : 0;
    case 0x1A:
      return len % 2 == 0 ? len : 0;
    case 0x1B:
      return len % 2 == 0 && len >= 2 ? len : 0;
    default:
      return 0;  // unknown type letter
  }
}

}  // namespace

Status DbfTable::open(std::string_view path, platform::Share share, bool read_only,
                      std::unique_ptr<DbfTable>* out) {
  out->reset();
  int os_error = 0;
  platform::File file = platform::File::open(path, share, &os_error, read_only);
  if (!file.is_open()) return Status::open_failed(os_error);
  // The constructor is private, so std::make_unique cannot be used here.
  std::unique_ptr<DbfTable> table(new DbfTable());
  table->file_ = std::move(file);
  table->shared_ = share == platform::Share::kShared;
  Status status = table->load();
  if (!status.is_ok()) return status;
  *out = std::move(table);
  return Status::ok();
}

Status DbfTable::load() {
  unsigned char header[kHeaderSize];
  const auto got = file_.read_at(0, header, sizeof header);
  if (!got || *got < sizeof header) return Status::corrupt("table header is short");
  if (!readable_version(header[0])) return Status::corrupt("unknown table version byte");

  // Bytes 8 and 9 hold the length of the whole header, which is also where the first record
  // starts. The check that follows keeps the unsigned subtraction below from wrapping.
  header_length_ = u16_at(header + 8);
  if (header_length_ < kHeaderSize) return Status::corrupt("header length below 32");
  const uint32_t descriptor_bytes = header_length_ - kHeaderSize;
  std::string descriptors(descriptor_bytes, '\0');
  const auto got_desc = file_.read_at(kHeaderSize, descriptors.data(), descriptor_bytes);
  if (!got_desc || *got_desc < descriptor_bytes) {
    return Status::corrupt("header length points past the end of the file");
  }

  const bool smt_memo = header[0] == 0xE5;
  uint32_t offset = 1;  // the deletion byte comes first
  // Only whole descriptors are looked at. With a header length of 97 there are 65 bytes:
  // descriptors at 0 and 32, and a last single byte that the loop never reaches.
  for (uint32_t k = 0; k + kDescriptorSize <= descriptor_bytes; k += kDescriptorSize) {
    const auto* d = reinterpret_cast<const unsigned char*>(descriptors.data() + k);
    if (d[0] == 0x0D) break;  // the terminator ends the list
    FieldDesc field;
    field.name = field_name(d);
    if (field.name.empty()) return Status::corrupt("empty field name");
    field.type = static_cast<char>(d[11]);
    field.length = field_length(field.type, d, smt_memo);
    // A length of 0 marks a bad descriptor except for C, N and F, whose length is taken as
    // declared; such an empty field takes no room in the record.
    if (field.length == 0 && field.type != 'C' && field.type != 'N' && field.type != 'F') {
      return Status::corrupt("field type or length not valid: " + field.name);
    }
    // For a character field byte 17 is part of the length, so it is read as decimals for numeric
    // types only.
    if (field.type == 'N' || field.type == 'F') field.decimals = d[17];
    field.offset = offset;
    offset += field.length;
    // Checked after each field, so the running offset stays small however many descriptors there
    // are.
    if (offset > kMaxRecordLength) return Status::corrupt("record length over 65535");
    // System fields (type 0) take room in the record but are not fields one can read.
    if (field.type != '0') fields_.push_back(std::move(field));
  }
  // The offset after the last field is the record length. It is at least 1, for the deletion byte,
  // so record_count can divide by it. It must be set before record_count runs, or the count would
  // be taken with the default length of 1.
  record_length_ = offset;
  record_count(true);
  return Status::ok();
}

// With two fields of the same name the first in table order is found.
const FieldDesc* DbfTable::find_field(std::string_view name) const {
  for (const FieldDesc& field : fields_) {
    if (field.name.size() != name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k) {
      same = std::toupper(static_cast<unsigned char>(name[k])) == field.name[k];
    }
    if (same) return &field;
  }
  return nullptr;
}

uint64_t DbfTable::record_count(bool refresh) {
  if (refresh) {
    const auto size = file_.size();
    if (size) {
      // The division drops an incomplete record at the end: with a header of 97, records of 11 and
      // a file of 120 bytes, 23 / 11 gives 2. When the size cannot be had, the last count stands.
      record_count_ = *size > header_length_ ? (*size - header_length_) / record_length_ : 0;
    }
  }
  return record_count_;
}

Status DbfTable::read_record(uint64_t recno, std::string* record) const {
  record->assign(record_length_, ' ');
  // recno counts from 1, and 0 would wrap around in unsigned arithmetic. With a header of 97 and
  // records of 11, record 3 starts at 97 + 2 * 11 = 119.
  const uint64_t at = header_length_ + (recno - 1) * record_length_;
  const auto got = file_.read_at(at, record->data(), record_length_);
  if (!got || *got < record_length_) return Status::corrupt("record cannot be read in full");
  return Status::ok();
}

Value DbfTable::field_value(const FieldDesc& field, std::string_view record) {
  // The offset already counts the deletion byte, so the record must be passed whole, starting with
  // that byte.
  const std::string_view bytes = record.substr(field.offset, field.length);
  switch (field.type) {
    case 'N':
    case 'F':
      return Value(decode_numeric(bytes, field.decimals));
    case 'L':
      return Value(decode_logical(bytes));
    case 'D':
      if (field.length == 8) return Value(decode_date(bytes));
      return Value(std::string(bytes));
    default:
      // Character fields at full width; other kinds as their stored bytes.
      return Value(std::string(bytes));
  }
}

}  // namespace vx::dbfntx
