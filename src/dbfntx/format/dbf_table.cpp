#include "dbfntx/format/dbf_table.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "dbfntx/format/coding.h"

namespace vx::dbfntx {
namespace {

constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kDescriptorSize = 32;
constexpr uint32_t kMaxRecordLength = 65535;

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

bool is_blank_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The field name of a descriptor: up to the first NUL of its first 10 bytes, leading white space
// skipped, upper-cased, trailing blanks trimmed.
std::string field_name(const unsigned char* d) {
  size_t end = 0;
  while (end < 10 && d[end] != 0) ++end;
  size_t begin = 0;
  while (begin < end && is_blank_byte(static_cast<char>(d[begin]))) ++begin;
  std::string name;
  for (size_t k = begin; k < end; ++k) {
    name += static_cast<char>(std::toupper(d[k]));
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// The length the descriptor states: a character field keeps the high byte where others keep
// their decimals.
uint32_t declared_length(char type, const unsigned char* d) {
  return type == 'C' ? d[16] + 256u * d[17] : d[16];
}

// The length a field takes in the record, by its type; 0 when the descriptor is not valid.
uint32_t field_length(char type, const unsigned char* d, bool smt_memo) {
  const uint32_t len = d[16];
  switch (type) {
    case 'C':
      return len + 256u * d[17];
    case '2':  // the integer types take the width their letter names, whatever the
    case '4':  // descriptor declares: other xBase programs lay out the record so
      return type == '2' ? 2 : 4;
    case 'N':
    case 'F':
    case 'I':
    case 'Y':
    case 'Q':
    case 'V':
    case 'P':
    case 'W':
    case 'G':
    case '0':
    case 0x1C:
      return len;
    case 'D':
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

bool any_byte_set(const unsigned char* d, size_t from, size_t to) {
  for (size_t k = from; k < to; ++k) {
    if (d[k] != 0) return true;
  }
  return false;
}

// Whether readers take the descriptors' flags bytes as written. Old writers left junk in them, so
// outside the table kind that always carries flags (0x30-0x32) the descriptors are looked at in
// order: the first of a type old writers never wrote says yes, the first whose flags or reserved
// bytes junk would explain says no, and when none decides, yes.
bool decide_flags_honoured(unsigned char version, std::string_view descriptors) {
  if (version >= 0x30 && version <= 0x32) return true;
  for (size_t k = 0; k + kDescriptorSize <= descriptors.size(); k += kDescriptorSize) {
    const auto* d = reinterpret_cast<const unsigned char*>(descriptors.data() + k);
    if (d[0] == 0x0D) break;
    const unsigned char flags = d[18];
    const char type = static_cast<char>(d[11]);
    switch (type) {
      case 'L':
      case 'D':
        if ((flags & ~kFieldNullable) != 0) return false;
        break;
      case 'N':
        if ((flags & ~(kFieldNullable | kFieldAutoIncrement)) != 0) return false;
        break;
      case 'C':
      case 'M':
      case 'V':
        break;
      default:
        return true;
    }
    // An auto-increment number keeps its counter and step in the reserved bytes.
    if (type == 'N' && (flags & kFieldAutoIncrement) != 0) continue;
    if ((flags & ~(kFieldNullable | kFieldBinary)) != 0) return false;
    if (any_byte_set(d, 12, 16) || any_byte_set(d, 19, 24) || any_byte_set(d, 28, 32)) {
      return false;
    }
    if (k > 0 && any_byte_set(d, 24, 28)) return false;
  }
  return true;
}

std::string hex_flags(unsigned char flags) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", flags);
  return text;
}

}  // namespace

Status DbfLayout::decode_header(std::string_view first_bytes) {
  if (first_bytes.size() < kHeaderSize) return Status::corrupt("table header is short");
  const auto* header = reinterpret_cast<const unsigned char*>(first_bytes.data());
  if (!readable_version(header[0])) return Status::corrupt("unknown table version byte");
  version = header[0];
  smt_memo = header[0] == 0xE5;
  header_length = decode_fixed16(header + 8);
  language_driver = header[29];
  if (header_length < kHeaderSize) return Status::corrupt("header length below 32");
  return Status::ok();
}

Status DbfLayout::decode_fields(std::string_view descriptors) {
  fields.clear();
  uint32_t offset = 1;  // the deletion byte comes first
  bool null_flags = false;
  flags_honoured = decide_flags_honoured(version, descriptors);
  for (size_t k = 0; k + kDescriptorSize <= descriptors.size(); k += kDescriptorSize) {
    const auto* d = reinterpret_cast<const unsigned char*>(descriptors.data() + k);
    if (d[0] == 0x0D) break;  // the terminator ends the list
    FieldDesc field;
    field.name = field_name(d);
    if (field.name.empty()) return Status::corrupt("empty field name");
    field.type = static_cast<char>(d[11]);
    field.length = field_length(field.type, d, smt_memo);
    field.declared_length = declared_length(field.type, d);
    if (field.length == 0 && field.type != 'C' && field.type != 'N' && field.type != 'F') {
      return Status::corrupt("field type or length not valid: " + field.name);
    }
    if (field.type == 'N' || field.type == 'F') field.decimals = d[17];
    if (flags_honoured) field.flags = d[18];
    field.offset = offset;
    offset += field.length;
    if (offset > kMaxRecordLength) return Status::corrupt("record length over 65535");
    if (field.type == '0' && field.name == "_NULLFLAGS" && (field.flags & kFieldSystem) != 0) {
      null_flags = true;
    }
    // System fields (type 0) take room in the record but are not fields one can read.
    if (field.type != '0') fields.push_back(std::move(field));
  }
  record_length = offset;
  // A varbinary field keeps its used length, and a nullable field whether it is null, in the
  // _NullFlags system field; without that field neither can be read, and the other xBase drivers
  // refuse the table.
  if (null_flags) return Status::ok();
  for (const FieldDesc& field : fields) {
    if (field.type == 'Q') return Status::corrupt("field type or length not valid: " + field.name);
    if ((field.flags & kFieldNullable) != 0) {
      return Status::corrupt("field " + field.name + " is marked nullable (flags " +
                             hex_flags(field.flags) +
                             "), but the table has no _NullFlags field: readers refuse such a "
                             "table");
    }
  }
  return Status::ok();
}

Status DbfTable::open(std::unique_ptr<ReadableFile> file, std::unique_ptr<DbfTable>* out) {
  out->reset();
  std::unique_ptr<DbfTable> table(new DbfTable());
  table->file_ = std::move(file);
  Status status = table->load();
  if (!status.is_ok()) return status;
  *out = std::move(table);
  return Status::ok();
}

// A table's header with its field descriptors in one read, as a rule: over a network every read
// is a round trip, and a header of up to 30 fields fits in this many bytes.
constexpr size_t kHeaderGuess = 1024;

Status DbfTable::load() {
  // The size first: the open has just looked at the file, so a network client still knows it.
  uint64_t size = 0;
  const bool sized = file_->size(&size).is_ok();
  // No more than the file holds: asking past its end costs another read to find the end.
  const size_t guess = sized && size >= kHeaderSize && size < kHeaderGuess
                           ? static_cast<size_t>(size)
                           : kHeaderGuess;
  std::string header(guess, '\0');
  size_t got = 0;
  Status status = file_->read(0, header.size(), header.data(), &got);
  if (!status.is_ok()) return status;
  header.resize(got);
  status = layout_.decode_header(header);
  if (!status.is_ok()) return status;

  const uint32_t needed = kHeaderSize + layout_.descriptor_bytes();
  if (header.size() < layout_.header_length && got == guess) {
    // A header longer than the guess: the rest of it.
    const size_t have = header.size();
    header.resize(layout_.header_length);
    status = file_->read(have, layout_.header_length - have, header.data() + have, &got);
    if (!status.is_ok()) return status;
    header.resize(have + got);
  }
  if (header.size() < needed)
    return Status::corrupt("header length points past the end of the file");
  status = layout_.decode_fields(
      std::string_view(header).substr(kHeaderSize, layout_.descriptor_bytes()));
  if (!status.is_ok()) return status;
  if (!sized) return recount();
  set_record_count(size);
  return Status::ok();
}

const FieldDesc* DbfTable::find_field(std::string_view name) const {
  for (const FieldDesc& field : layout_.fields) {
    if (field.name.size() != name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k) {
      same = std::toupper(static_cast<unsigned char>(name[k])) == field.name[k];
    }
    if (same) return &field;
  }
  return nullptr;
}

Status DbfTable::recount() {
  uint64_t size = 0;
  const Status status = file_->size(&size);
  if (status.is_ok()) set_record_count(size);
  return status;
}

void DbfTable::set_record_count(uint64_t file_size) {
  record_count_ = file_size > layout_.header_length
                      ? (file_size - layout_.header_length) / layout_.record_length
                      : 0;
}

Status DbfTable::read_records(uint64_t first, uint64_t count, std::string* records) {
  const uint64_t length = uint64_t{layout_.record_length} * count;
  records->assign(length, ' ');
  const uint64_t at = layout_.header_length + (first - 1) * layout_.record_length;
  size_t got = 0;
  const Status status = file_->read(at, length, records->data(), &got);
  if (!status.is_ok()) return status;
  if (got < length) return Status::corrupt("record cannot be read in full");
  return Status::ok();
}

RecordRuns::RecordRuns(ReadableFile& file, const DbfLayout& layout, uint64_t records)
    : file_(file),
      header_length_(layout.header_length),
      length_(layout.record_length),
      records_(records),
      per_run_(std::max<uint64_t>(1, kRecordRunBytes / layout.record_length)) {}

bool RecordRuns::next() {
  first_ += count_;
  count_ = 0;
  if (cut_short_ || !status_.is_ok() || first_ > records_) return false;
  const uint64_t wanted = std::min(per_run_, records_ - first_ + 1);
  run_.assign(static_cast<size_t>(wanted * length_), '\0');
  size_t got = 0;
  status_ = file_.read(header_length_ + (first_ - 1) * length_, run_.size(), run_.data(), &got);
  if (!status_.is_ok()) return false;
  count_ = got / length_;
  cut_short_ = count_ < wanted;
  return true;
}

RecordRuns DbfTable::records() const { return RecordRuns(*file_, layout_, record_count_); }

}  // namespace vx::dbfntx
