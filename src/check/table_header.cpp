// The table's header and field descriptors: what the application needs to open the table
// (problems when it cannot) and what every reader passes over (notes). check/verdicts.md says
// which is which and why.
#include "check/check_parts.h"
#include "check/field_check.h"
#include "dbfntx/format/coding.h"

namespace vx::check {
namespace {

using dbfntx::Status;

constexpr uint32_t kDbfHeaderSize = 32;
constexpr uint32_t kDescriptorSize = 32;
constexpr char kFieldsEnd = 0x0D;
constexpr char kEndMark = 0x1A;

// The name bytes of a raw descriptor, for a report.
std::string raw_name(std::string_view d) {
  const size_t end = d.substr(0, 10).find('\0');
  return std::string(d.substr(0, end == std::string_view::npos ? 10 : end));
}

// Descriptors the readers decode but the application refuses: a hidden system field (type 0)
// that is not marked hidden is what a damaged type byte looks like.
void check_field_kinds(Table& t, std::string_view descriptors) {
  for (size_t k = 0; k + kDescriptorSize <= descriptors.size(); k += kDescriptorSize) {
    const std::string_view d = descriptors.substr(k, kDescriptorSize);
    if (d[0] == kFieldsEnd) break;
    // Where readers do not honour the flags, no field is marked hidden.
    const auto flags = t.layout.flags_honoured ? static_cast<unsigned char>(d[18]) : 0;
    if (d[11] == '0' && (flags & dbfntx::kFieldSystem) == 0) {
      const bool said = (static_cast<unsigned char>(d[18]) & dbfntx::kFieldSystem) != 0;
      t.report->add(Problem::At::kFile, 0,
                    "field " + quoted(raw_name(d)) +
                        " has type 0 (a hidden system field) but is not marked hidden" +
                        (said ? " (its flags byte says so, but readers do not honour this "
                                "table's flags)"
                              : "") +
                        ": the application cannot open this table");
    }
  }
}

// Fields whose type fixes a length other than the one their descriptor declares: the readers go
// by the type, so a program that went by the descriptor wrote every later field elsewhere. A
// table without records has nothing written elsewhere: there it is only a note.
void check_field_lengths(Table& t) {
  for (const auto& field : t.layout.fields) {
    if (field.length == field.declared_length) continue;
    const std::string difference = "field " + field.name + ": type " + std::string(1, field.type) +
                                   " takes " + counted(field.length, "byte") +
                                   ", its descriptor declares " +
                                   std::to_string(field.declared_length);
    if (t.records == 0) {
      t.report->notes.push_back(difference +
                                " (the table has no records, so nothing lies elsewhere)");
    } else {
      t.report->add(Problem::At::kFile, 0,
                    difference +
                        ": readers place every later field and record elsewhere than the "
                        "descriptors say");
    }
  }
}

}  // namespace

bool needs_memo_file(const Table& t, MemoNeed* need) {
  for (const auto& field : t.layout.fields) {
    // Memo, picture, blob and OLE fields keep their values in the memo file.
    if (field.type == 'M' || field.type == 'P' || field.type == 'W' || field.type == 'G') {
      need->field = field.name;
      need->extension = t.layout.smt_memo ? ".smt" : ".dbt";
      return true;
    }
  }
  return false;
}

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
  if (descriptors.size() < t.layout.descriptor_bytes()) {
    return r.add(Problem::At::kFile, 0,
                 "header length " + std::to_string(t.layout.header_length) +
                     " points past the end of the file");
  }
  const bool header_cut = !whole;
  if (header_cut) {
    // Only the bytes after the last whole descriptor are missing: readers never read them.
    r.notes.push_back("header length " + std::to_string(t.layout.header_length) + " points " +
                      std::to_string(t.layout.header_length - kDbfHeaderSize - descriptors.size()) +
                      " bytes past the end of the file, past the last whole field descriptor "
                      "(readers read only whole descriptors)");
  }
  status = t.layout.decode_fields(descriptors);
  if (!status.is_ok()) return r.add(Problem::At::kFile, 0, status.why());
  // The file's size decides the count, as the readers decide it.
  const uint64_t data = t.size > t.layout.header_length ? t.size - t.layout.header_length : 0;
  t.records = data / t.layout.record_length;
  check_field_kinds(t, descriptors);
  check_field_lengths(t);
  t.usable = true;

  // Readers find the fields by the header length and go by the fields' own lengths, so a
  // damaged end byte or record length word changes nothing they read.
  size_t end = 0;
  while (end + kDescriptorSize <= descriptors.size() && descriptors[end] != kFieldsEnd) {
    end += kDescriptorSize;
  }
  if (header_cut) {
    // The end mark was among the bytes cut off; the note above says all there is to say.
  } else if (end >= descriptors.size()) {
    r.notes.push_back(
        "the field descriptors have no end mark (0x0D) (readers go by the header length)");
  } else if (descriptors[end] != kFieldsEnd) {
    r.notes.push_back("the field descriptors end in " +
                      hex_byte(static_cast<unsigned char>(descriptors[end])) +
                      " where the end mark 0x0D belongs (readers go by the header length)");
  }
  const uint32_t length_word = dbfntx::decode_fixed16(head.data() + 10);
  if (length_word != t.layout.record_length) {
    r.notes.push_back("the header gives records of " + std::to_string(length_word) +
                      " bytes, its fields make " + std::to_string(t.layout.record_length) +
                      " (readers go by the fields)");
  }

  // The header's count should agree with the file's, and one end mark should follow the last
  // record (readers do not need it).
  const uint64_t rest = data % t.layout.record_length;
  const uint32_t header_count = dbfntx::decode_fixed32(head.data() + 4);
  if (header_count != t.records) {
    r.add(Problem::At::kFile, 0,
          "header says " + counted(header_count, "record") + ", the file holds " +
              std::to_string(t.records));
  }
  if (rest == 0) {
    if (!header_cut) {
      r.notes.push_back("no end mark (0x1A) after the last record (readers do not need it)");
    }
  } else if (rest == 1) {
    std::string last;
    status = read_bytes(*t.file, t.size - 1, 1, &last, &whole);
    if (!status.is_ok()) return r.give_up(read_failure(status));
    if (whole && last[0] != kEndMark) {
      r.notes.push_back("the file ends in " + hex_byte(static_cast<unsigned char>(last[0])) +
                        " where the end mark 0x1A belongs (readers do not need it)");
    }
  } else {
    r.add(Problem::At::kRecord, t.records + 1,
          "record " + std::to_string(t.records + 1) + " is cut short: the file ends " +
              std::to_string(rest) + " bytes into its " + std::to_string(t.layout.record_length));
  }
}

}  // namespace vx::check
