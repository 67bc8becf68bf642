// The record scan: every record once, in large runs (few reads, little memory).
#include <algorithm>

#include "check/check_parts.h"
#include "check/field_check.h"

namespace vx::check {

using dbfntx::Status;

// Only whole records count, since the division drops a partial one at the end. With a 100-byte
// header and 50-byte records, 275 bytes give 175 / 50 = 3. The layout's record length must not be
// zero. If the size cannot be had, the scan's own count is handed back along with the failed
// status.
Status Table::measure(uint64_t* records_now) const {
  uint64_t bytes = 0;
  const Status status = file->size(&bytes);
  const uint64_t data = bytes > layout.header_length ? bytes - layout.header_length : 0;
  *records_now = status.is_ok() ? data / layout.record_length : records;
  return status;
}

// Record numbers start at 1, so record 3 of the same table begins at 100 + 2 * 50 = 200. Callers
// must rule out 0, which would wrap around.
bool Table::read_record(uint64_t recno, std::string* record) const {
  bool whole = false;
  const uint32_t length = layout.record_length;
  return read_bytes(*file, layout.header_length + (recno - 1) * length, length, record, &whole)
             .is_ok() &&
         whole;
}

// The index walk hashes its keys with this same function, so both sides must keep to one
// algorithm. Different hashes prove that the keys differ; equal ones leave a tiny chance of a
// missed difference.
uint64_t key_hash(std::string_view key) {
  uint64_t h = 14695981039346656037ULL;  // FNV-1a
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return h;
}

void check_records(Table& t, const KeyExpression* key, Progress* progress) {
  FileReport& r = *t.report;
  // Left empty without a key expression, which the index walk takes as "do not compare keys".
  if (key != nullptr) t.key_hashes.assign(t.records, 0);
  if (progress) progress->begin(r.file, t.records);
  uint64_t deleted = 0;
  // Records whose deletion mark is none of the four: every reader takes them for not deleted.
  uint64_t odd_marks = 0;
  std::string odd_mark;  // the first of them
  dbfntx::RecordRuns runs(*t.file, t.layout, t.records);
  while (runs.next()) {
    const uint64_t first = runs.first();
    if (runs.cut_short()) {
      // The file shrank under us: what is gone cannot be judged.
      const uint64_t gone = first + runs.count();
      r.add(Problem::At::kRecord, gone,
            "record " + std::to_string(gone) + " cannot be read: the file ended");
      // The index walk sizes its coverage by this count and looks up hashes by record number - 1,
      // so both shrink together. A run from 101 with 20 whole records leaves 120.
      t.records = gone - 1;
      if (key != nullptr) t.key_hashes.resize(t.records);
    }
    for (uint64_t k = 0; k < runs.count(); ++k) {
      const uint64_t recno = first + k;
      const std::string_view record = runs.record(k);
      switch (dbfntx::deletion_mark(record[0])) {
        case dbfntx::DeletionMark::kDeleted:
          ++deleted;
          break;
        case dbfntx::DeletionMark::kNotDeleted:
          break;
        case dbfntx::DeletionMark::kOther:
          // Only the first odd mark is put into words; the rest are just counted, so they end up
          // as one note.
          if (odd_marks++ == 0) {
            odd_mark = "record " + std::to_string(recno) + ": deletion mark " +
                       hex_byte(static_cast<unsigned char>(record[0])) +
                       " is none of blank, *, D and E";
          }
          break;
      }
      for (const auto& field : t.layout.fields) {
        // Each bad field is a problem of its own, so one record may add several.
        std::string what = field_problem(field, dbfntx::field_bytes(field, record));
        if (!what.empty()) {
          r.add(Problem::At::kRecord, recno, "record " + std::to_string(recno) + ": " + what);
        }
      }
      if (key != nullptr) t.key_hashes[recno - 1] = key_hash(key->key(record));
    }
    if (progress) progress->advance(first - 1 + runs.count());
  }
  if (progress) progress->end();
  // The loop ends the same way at the table's end and on a failed read; only the status tells them
  // apart.
  if (!runs.status().is_ok()) return r.give_up(read_failure(runs.status()));
  r.facts = counted(t.records, "record") + ", " + std::to_string(deleted) + " deleted";
  if (odd_marks == 1) {
    r.notes.push_back(odd_mark + " (readers take the record for not deleted)");
  } else if (odd_marks > 1) {
    // The first is already named, so three odd marks read "are 2 more".
    r.notes.push_back(odd_mark + ", and so " + (odd_marks == 2 ? "is " : "are ") +
                      std::to_string(odd_marks - 1) + " more" +
                      " (readers take such records for not deleted)");
  }
}

}  // namespace vx::check
