// The check of a database: for each table and its index, the table's header and records, then
// the index walked and compared with the table.
#include "check/check.h"

#include <optional>

#include "check/check_parts.h"
#include "check/expression_check.h"
#include "check/field_check.h"
#include "check/key_expression.h"
#include "platform/platform.h"

namespace vx::check {
namespace {

// A table with memo fields is opened with its memo file; without it the application cannot open
// the table.
void check_memo_file(const FileOpener& open, std::string_view folder, const std::string& table,
                     Table& t) {
  MemoNeed need;
  if (!needs_memo_file(t, &need)) return;
  const std::string memo = table + need.extension;
  int os_code = 0;
  if (open(join_path(folder, memo), &os_code) != nullptr) return;
  // Only a missing file or folder counts here, and the branch below takes a path that is no plain
  // file. A failure with another code adds no problem, because it does not show that the memo file
  // is absent.
  if (os_code == platform::kFileNotFound || os_code == platform::kPathNotFound) {
    t.report->add(Problem::At::kFile, 0,
                  "field " + need.field + " is a memo field, but there is no memo file " + memo +
                      ": the application cannot open this table");
  } else if (os_code == platform::kNotPlainFile) {
    t.report->add(Problem::At::kFile, 0,
                  "field " + need.field + " is a memo field, but its memo file " + memo + " is " +
                      open_failure(os_code) + ": the application cannot open this table");
  }
}

void check_pair(std::string_view folder, const TableAndIndex& pair, const FileOpener& open,
                Progress* progress, Report& report) {
  FileReport table_report;
  table_report.file = pair.table + ".dbf";
  FileReport index_report;
  index_report.file = pair.index + ".ntx";
  auto table_file = open_file(open, folder, table_report);
  auto index_file = open_file(open, folder, index_report);

  Table table;
  // The table keeps plain pointers to the report and the file, both owned by this function, so
  // neither may be moved or released before the scan and the walk are done.
  table.report = &table_report;
  if (table_file) {
    table.file = table_file.get();
    check_table_header(table);
    if (table.usable) check_memo_file(open, folder, pair.table, table);
  }
  dbfntx::NtxReadLock lock;
  dbfntx::NtxHeader header;
  uint64_t index_size = 0;
  const bool index_readable =
      index_file && read_index_header(*index_file, index_report, lock, &header, &index_size);

  // A header that could be read is not enough: a table whose report was given up is not scanned
  // either.
  const bool table_read = table.usable && table_report.outcome != FileReport::Outcome::kNotChecked;
  std::optional<KeyExpression> key;
  std::string key_problem;
  if (index_readable && table_read) {
    // Two cases leave the key unset: a problem text here, when the application cannot use the
    // expression, and a failed parse, when it can but the check does not evaluate that form. Only
    // the second earns the note further down.
    key_problem = key_expression_problem(header.key_expression, table.layout, table_report.file);
    if (key_problem.empty()) {
      key = KeyExpression::parse(header.key_expression, table.layout, header.key_length);
    } else {
      index_report.add(Problem::At::kFile, 0, key_problem);
    }
  }
  // The scan must run before the walk, which compares the index's keys with the hashes the scan
  // leaves in the table. Without a key the records are still scanned, and the walk compares record
  // numbers only.
  if (table_read) check_records(table, key ? &*key : nullptr, progress);
  if (index_readable) {
    // The outcome is tested again because the scan may have given up on the table since. The index
    // is then walked alone, for its structure.
    const bool with_table = table_read && table_report.outcome != FileReport::Outcome::kNotChecked;
    walk_index(*index_file, index_report, lock, header, index_size, with_table ? &table : nullptr,
               key ? &*key : nullptr, progress);
    if (index_report.outcome == FileReport::Outcome::kNotChecked) {
      // Nothing more to say.
    } else if (!with_table) {
      index_report.note = "not compared with its table, which could not be read";
    } else if (!key && key_problem.empty()) {
      index_report.note = "key expression " + quoted(header.key_expression) +
                          " not evaluated: structure and coverage only";
    }
    if (header.large_file) {
      index_report.notes.push_back(
          "the index's large-file lock scheme has readers lock a byte exclusively now and then "
          "to let waiting writers in, which a file opened for reading only cannot do on POSIX "
          "systems: the check takes that lock shared there");
    }
  }
  // The reports move out last, since the table and the walk write to them through pointers and
  // references until here.
  report.files.push_back(std::move(table_report));
  report.files.push_back(std::move(index_report));
}

}  // namespace

void FileReport::add(Problem::At at, uint64_t where, std::string text) {
  // Only an ok file changes its outcome, so one already marked as not checked stays so when a
  // problem is added later.
  if (outcome == Outcome::kOk) outcome = Outcome::kProblems;
  // With five shown, a seventh problem finds the list full and brings the count of the rest to 2.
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
    // Nothing outranks 2, so the loop can stop. A file with problems only sets 1 and the loop goes
    // on, as a later file may not have been checked. A report without files gives 0.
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
                      Progress* progress, const FileOpener& open) {
  Report report;
  report.folder = std::string(folder);
  // When no opener is given, the reference binds to a temporary, which C++ keeps alive as long as
  // the reference, so it lasts through the loop.
  const FileOpener& opener = open ? open : FileOpener(open_for_reading);
  for (const TableAndIndex& pair : pairs) check_pair(folder, pair, opener, progress, report);
  return report;
}

}  // namespace vx::check
