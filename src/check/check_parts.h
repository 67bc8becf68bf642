// The pieces of the check, one idea to a file: opening the files and naming what went wrong
// (opening.cpp), the table header (table_header.cpp), the record scan (record_scan.cpp), the
// index walk (index_walk.cpp); check.cpp puts them together for each table and its index.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "check/key_expression.h"
#include "dbfntx/format/dbf_table.h"
#include "dbfntx/format/file.h"
#include "dbfntx/format/ntx_lock.h"
#include "dbfntx/format/ntx_page.h"
#include "dbfntx/format/status.h"
#include "report/files.h"

namespace vx::check {

// ---- opening.cpp

using report::join_path;
using report::open_failure;
using report::read_failure;
// Opens the report's file in the folder through `open`; on failure the report gives up on it.
std::unique_ptr<dbfntx::ReadableFile> open_file(const FileOpener& open, std::string_view folder,
                                                FileReport& report);
// Reads n bytes at `offset`; *whole says whether all of them were there.
dbfntx::Status read_bytes(dbfntx::ReadableFile& file, uint64_t offset, size_t n, std::string* out,
                          bool* whole);
// "1 record", "2 records".
std::string counted(uint64_t n, const std::string& thing);
// "0x0D".
std::string hex_byte(unsigned char b);

// ---- table_header.cpp and record_scan.cpp

struct Table {
  dbfntx::ReadableFile* file = nullptr;
  FileReport* report = nullptr;
  uint64_t size = 0;
  bool usable = false;  // the header could be read: records and fields are known
  dbfntx::DbfLayout layout;
  uint64_t records = 0;
  std::vector<uint64_t> key_hashes;  // by record number - 1, when the index's key is evaluated

  // The number of whole records the file holds now (a writer may have appended some).
  dbfntx::Status measure(uint64_t* records_now) const;
  // Reads record `recno` whole; false when it is not all there or the read failed.
  bool read_record(uint64_t recno, std::string* record) const;
};

// The header, the field descriptors and the record count against the file size. Problems are
// what the application cannot read past; what every reader tolerates is a note.
void check_table_header(Table& t);

// The memo fields' kind and where their file would be, when the table has memo fields: the
// application opens that file with the table, so a table without it cannot be opened.
struct MemoNeed {
  std::string field;      // the first memo field
  std::string extension;  // ".dbt", ".fpt" or ".smt"
};
bool needs_memo_file(const Table& t, MemoNeed* need);

// A key's fingerprint, for comparing the index's keys with the records' keys without keeping
// the keys themselves.
uint64_t key_hash(std::string_view key);

// Every record, in one pass in large runs: its deletion flag, its fields' bytes, and its key
// when the index's key can be evaluated.
void check_records(Table& t, const KeyExpression* key, Progress* progress);

// ---- index_walk.cpp

// The index header, read under the read lock. False when there is nothing more to check.
bool read_index_header(dbfntx::ReadableFile& file, FileReport& r, dbfntx::NtxReadLock& lock,
                       dbfntx::NtxHeader* header, uint64_t* size);

// Walks the index and, when a table is given, compares it with the table; tries again when
// another program's writes spoil a walk. Gives up on the index (not checked) when it kept
// changing or a read failed.
void walk_index(dbfntx::ReadableFile& file, FileReport& report, dbfntx::NtxReadLock& lock,
                dbfntx::NtxHeader header, uint64_t size, Table* table, const KeyExpression* key,
                Progress* progress);

}  // namespace vx::check
