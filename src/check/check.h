// The database check: reads each table and its index once, from start to end, and says what is
// wrong with them. It never writes; it opens every file shared and for reading only, and takes
// the index read lock for each index read, as the driver does, so it may run while the caller
// works and by a user who may only read the folder. What counts as a problem and what as a note:
// check/verdicts.md.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbfntx/format/file.h"
#include "report/progress.h"

namespace vx::check {

// How many problems of one file the report lists; the rest are counted.
inline constexpr size_t kShownProblems = 5;

struct Problem {
  enum class At { kFile, kRecord, kPage };
  At at = At::kFile;
  uint64_t where = 0;  // the record number, or the page's byte offset in the index
  std::string text;
};

// What the check found in one file.
struct FileReport {
  enum class Outcome { kOk, kProblems, kNotChecked };

  std::string file;  // the file name, as found in the folder
  Outcome outcome = Outcome::kOk;
  std::string facts;               // what was read when all is well, e.g. "6 records"
  std::string note;                // what was left out, e.g. a key expression not evaluated
  std::vector<std::string> notes;  // oddities every reader tolerates: they leave the file ok
  std::string not_checked;         // why the file could not be checked
  std::vector<Problem> problems;   // the first kShownProblems
  uint64_t more = 0;               // problems found beyond those

  // Adds a problem (or counts it, past the first kShownProblems).
  void add(Problem::At at, uint64_t where, std::string text);
  // Whether the next problem added would only be counted.
  bool full() const { return problems.size() >= kShownProblems; }
  // Marks the file as not checked (it stays so whatever else was found).
  void give_up(std::string why);
};

struct Report {
  std::string folder;
  std::vector<FileReport> files;

  // 0 when every file is ok, 2 when some file could not be checked, otherwise 1.
  int exit_code() const;
};

struct TableAndIndex {
  std::string table;  // file "<table>.dbf"
  std::string index;  // file "<index>.ntx"
};

// The six pairs vorlix reads: suppliers, customers, merchandise, raw material, standard stock
// and the cross-reference.
std::vector<TableAndIndex> default_pairs();

// Told how far the check has come through a large file, to draw a progress bar.
using Progress = report::Progress;

// Opens a file of the database shared and for reading only; null on failure, with the system's
// code (2, 3, 5, 32, ...) in *os_error. Tests and the fuzzer give their own, to fail reads and
// locks on purpose or to hand over damaged files in memory.
using FileOpener =
    std::function<std::unique_ptr<dbfntx::ReadableFile>(std::string_view path, int* os_error)>;

// The platform's files, opened shared and for reading only.
std::unique_ptr<dbfntx::ReadableFile> open_for_reading(std::string_view path, int* os_error);

// Checks each pair in the folder: the table, then its index against the table. Files are opened
// through `open` (the platform's when empty).
Report check_database(std::string_view folder, const std::vector<TableAndIndex>& pairs,
                      Progress* progress = nullptr, const FileOpener& open = {});

// The report as lines of text, one per file and a summary; or as one JSON document.
std::string report_text(const Report& report);
std::string report_json(const Report& report);

}  // namespace vx::check
