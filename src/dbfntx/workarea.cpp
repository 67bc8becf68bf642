#include "dbfntx/workarea.h"

#include <cctype>
#include <map>
#include <memory>
#include <vector>

#include "dbfntx/fields/field_decode.h"
#include "dbfntx/format/dbf_table.h"
#include "dbfntx/format/ntx_index.h"
#include "dbfntx/table_files.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/settings.h"

namespace vx {
namespace {

using dbfntx::DbfTable;
using dbfntx::NtxIndex;
using dbfntx::Status;

struct OpenIndex {
  std::string file;  // as named in errors
  std::unique_ptr<NtxIndex> index;
};

struct WorkArea {
  std::string alias;
  std::string file;  // the table file, as named in errors
  platform::Share share = platform::Share::kShared;
  std::unique_ptr<DbfTable> table;
  std::vector<std::unique_ptr<OpenIndex>> indexes;
  OpenIndex* order = nullptr;  // the controlling index (one of `indexes`), or none
  uint64_t recno = 0;          // record count + 1 at the end-of-file position
  bool eof = true;
  bool found = false;
  std::string record;          // the current record's bytes (blanks at the end-of-file position)
  bool record_unread = false;  // positioned on `recno`, its bytes not read yet (read_current)
};

std::map<int, std::unique_ptr<WorkArea>> g_areas;
int g_current = 1;
bool g_table_work = false;  // a TableWork lives: shared indexes keep their read locks

// Lets go of the read lock every open index but `except` keeps: at most one is kept at a time, so
// the run never holds one while it waits for another.
void release_read_locks(const NtxIndex* except = nullptr) {
  for (auto& [number, area] : g_areas) {
    for (auto& opened : area->indexes) {
      if (opened->index.get() != except) opened->index->release_read_lock();
    }
  }
}

void keep_read_locks(bool keep) {
  for (auto& [number, area] : g_areas) {
    for (auto& opened : area->indexes) opened->index->keep_read_lock(keep);
  }
}

WorkArea* area_at(int number) {
  auto it = g_areas.find(number);
  return it == g_areas.end() ? nullptr : it->second.get();
}

WorkArea* current_area() { return area_at(g_current); }

int lowest_empty_area() {
  int number = 1;
  while (area_at(number) != nullptr) ++number;
  return number;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The name with `extension` added when its last part has none.
std::string with_extension(const std::string& name, const char* extension) {
  const size_t slash = name.find_last_of("\\/:");
  const size_t dot = name.find('.', slash == std::string::npos ? 0 : slash + 1);
  return dot == std::string::npos ? name + extension : name;
}

// The table name without folder and extension, in upper case.
std::string alias_of(const std::string& table) {
  const size_t slash = table.find_last_of("\\/:");
  std::string base = slash == std::string::npos ? table : table.substr(slash + 1);
  const size_t dot = base.find('.');
  if (dot != std::string::npos) base.resize(dot);
  return upper(base);
}

RuntimeError driver_error(GenCode code, int sub_code, std::string file, int os_code = 0) {
  RuntimeError e;
  e.subsystem = "DBFNTX";
  e.gen_code = code;
  e.sub_code = sub_code;
  e.filename = std::move(file);
  e.os_code = os_code;
  return e;
}

// The DOS code an open error shows. A pipe or a device where a table or an index belongs is
// refused by the platform with a code of its own, which no DOS code names: the system's refusal
// of a folder there, access denied, tells the user as much.
int open_error_code(int os_error) {
  return os_error == platform::kNotPlainFile ? platform::kAccessDenied : os_error;
}

// Errors of a built-in operation leave its frame at line 0; the routine that called it already
// has its line noted by the frame guard.
Answer raise_builtin(const RuntimeError& e) { return raise(e, std::source_location{}); }

[[noreturn]] void raise_not_in_use(const char* operation) {
  RuntimeError e;
  e.subsystem = "DBCMD";
  e.gen_code = GenCode::kWorkareaNotInUse;
  e.sub_code = 2001;
  e.operation = operation;
  raise_fatal(e, std::source_location{});
}

[[noreturn]] void raise_index_corrupt(const OpenIndex& index) {
  raise_fatal(driver_error(GenCode::kCorruption, 1012, index.file), std::source_location{});
}

RuntimeError table_corrupt(const WorkArea& area) {
  RuntimeError e = driver_error(GenCode::kCorruption, 1012, area.file);
  e.can_retry = true;
  e.can_default = true;
  return e;
}

// A read or lock the system refused: no damage, so reading again may well succeed.
RuntimeError read_error(const std::string& file, const Status& status) {
  RuntimeError e = driver_error(GenCode::kRead, 1010, file, status.os_code());
  e.can_retry = true;
  return e;
}

// The error a failed table read raises: damage, or the file's own failure.
RuntimeError table_error(const WorkArea& area, const Status& status) {
  return status.is_io_error() ? read_error(area.file, status) : table_corrupt(area);
}

// Whether an index operation succeeded. Damage ends the run; a failed read or lock asks, and
// false means Retry: the caller runs the operation again.
bool index_done(const Status& status, const OpenIndex& index) {
  if (status.is_ok()) return true;
  if (!status.is_io_error()) raise_index_corrupt(index);
  raise_builtin(read_error(index.file, status));  // Quit does not return
  return false;
}

// The table's record count measured again: a writer may have appended records since it was last
// measured. A size the system will not give is a read error, as a refused read is: Retry measures
// again.
uint64_t recount(WorkArea& area) {
  for (;;) {
    const Status status = area.table->recount();
    if (status.is_ok() || raise_builtin(table_error(area, status)) != Answer::kRetry) {
      return area.table->record_count();
    }
  }
}

void go_eof(WorkArea& area) {
  area.recno = area.table->record_count() + 1;
  area.eof = true;
  area.record = area.table->blank_record();
  area.record_unread = false;
}

// When the record is read: at once, or when a field is first wanted. Opening a table and its
// index positions it, but the caller nearly always seeks next: on a network share every read is
// a round trip.
enum class Read { kNow, kWhenWanted };

// Makes `recno` the current record, or the end-of-file position when there is no such record.
// A record that cannot be read is a damaged table: Retry reads again, Default gives the
// end-of-file position.
void go_record(WorkArea& area, uint64_t recno, Read read = Read::kNow) {
  area.record_unread = false;
  for (;;) {
    uint64_t count = area.table->record_count();
    // Another program may have added records to a shared table since we counted.
    if (recno > count && area.share == platform::Share::kShared) count = recount(area);
    if (recno < 1 || recno > count) {
      go_eof(area);
      return;
    }
    if (read == Read::kWhenWanted) {
      area.recno = recno;
      area.eof = false;
      area.record_unread = true;
      return;
    }
    const Status status = area.table->read_record(recno, &area.record);
    if (status.is_ok()) {
      area.recno = recno;
      area.eof = false;
      return;
    }
    if (raise_builtin(table_error(area, status)) != Answer::kRetry) {
      go_eof(area);
      return;
    }
  }
}

// Reads the current record when positioning left it unread.
void read_current(WorkArea& area) {
  if (area.record_unread) go_record(area, area.recno);
}

// Makes the record of the controlling index's current key current. A key that names a record the
// table does not hold is a damaged index.
void go_index_record(WorkArea& area, Read read = Read::kNow) {
  const uint32_t recno = area.order->index->recno();
  if (recno == 0) {
    go_eof(area);
    return;
  }
  uint64_t count = area.table->record_count();
  if (recno > count) count = recount(area);
  if (recno > count) raise_index_corrupt(*area.order);
  go_record(area, recno, read);
}

void close_area(int number) { g_areas.erase(number); }

void register_closer() {
  static bool registered = false;
  if (!registered) {
    at_quit(DBCLOSEALL);
    // A question may wait on the user for as long as they like.
    before_question([] { release_read_locks(); });
    registered = true;
  }
}

WorkArea* area_with_alias(const std::string& alias) {
  const std::string wanted = upper(alias);
  for (auto& [number, area] : g_areas) {
    if (area->alias == wanted) return area.get();
  }
  return nullptr;
}

// A BASE error naming a variable or alias that does not exist; reading again may succeed.
RuntimeError missing(GenCode code, int sub_code, const std::string& name) {
  RuntimeError e;
  e.subsystem = "BASE";
  e.gen_code = code;
  e.sub_code = sub_code;
  e.operation = name;
  e.can_retry = true;
  return e;
}

// Not a field: the name would be a variable, and the program has none of that name.
RuntimeError no_variable(const std::string& name) {
  return missing(GenCode::kNoVariable, 1003, name);
}

RuntimeError no_alias(const std::string& alias) { return missing(GenCode::kNoAlias, 1002, alias); }

// One record on or back; false, having moved nowhere, at the end it reaches.
bool skip_one(WorkArea& area, bool forward) {
  if (area.order != nullptr) {
    NtxIndex& index = *area.order->index;
    release_read_locks(&index);
    if (forward) {
      if (index.recno() == 0) return false;  // past the last key
      while (!index_done(index.skip_forward(), *area.order)) {
      }
    } else {
      bool moved = false;
      while (!index_done(index.skip_backward(&moved), *area.order)) {
      }
      if (!moved) return false;  // on the first key
    }
    go_index_record(area);
    return true;
  }
  if (forward) {
    if (area.eof) return false;
    go_record(area, area.recno + 1);
    return true;
  }
  const uint64_t count =
      area.share == platform::Share::kShared ? recount(area) : area.table->record_count();
  if (area.eof && count > 0) {
    go_record(area, count);
    return true;
  }
  if (area.eof || area.recno <= 1) return false;
  go_record(area, area.recno - 1);
  return true;
}

}  // namespace

bool DBUSEAREA(bool new_area, const std::string& table, std::optional<bool> shared,
               std::source_location at) {
  Frame frame("DBUSEAREA", at);
  register_closer();
  if (new_area) {
    g_current = lowest_empty_area();
  } else {
    close_area(g_current);
  }
  const bool share = shared.value_or(!settings().exclusive);
  auto area = std::make_unique<WorkArea>();
  area->alias = alias_of(table);
  area->file = with_extension(table, ".dbf");
  area->share = share ? platform::Share::kShared : platform::Share::kExclusive;
  for (;;) {
    set_net_error(false);
    int os_error = 0;
    auto file = dbfntx::open_table_file(area->file, area->share, &os_error);
    RuntimeError e;
    if (file == nullptr) {
      e = driver_error(GenCode::kOpen, 1001, area->file, open_error_code(os_error));
      e.can_retry = true;
      e.can_default = true;
    } else {
      const Status status = DbfTable::open(std::move(file), &area->table);
      if (status.is_ok()) break;
      e = table_error(*area, status);
    }
    if (raise_builtin(e) != Answer::kRetry) return false;
  }
  WorkArea& opened = *area;
  g_areas[g_current] = std::move(area);
  go_record(opened, 1, Read::kWhenWanted);
  return true;
}

bool NETERR() { return net_error(); }

void ORDLISTCLEAR(std::source_location at) {
  Frame frame("ORDLISTCLEAR", at);
  WorkArea* area = current_area();
  if (area == nullptr) raise_not_in_use("ORDLISTCLEAR");
  area->order = nullptr;
  area->indexes.clear();
}

void ORDLISTADD(const std::string& index, std::source_location at) {
  Frame frame("ORDLISTADD", at);
  WorkArea* area = current_area();
  if (area == nullptr) raise_not_in_use("ORDLISTADD");
  if (index.empty()) return;
  auto opened = std::make_unique<OpenIndex>();
  opened->file = with_extension(index, ".ntx");
  for (;;) {
    // Looked up on every try: the handler may have changed the work area while it asked.
    area = current_area();
    if (area == nullptr) raise_not_in_use("ORDLISTADD");
    set_net_error(false);
    int os_error = 0;
    auto file = dbfntx::open_table_file(opened->file, area->share, &os_error);
    if (file != nullptr) {
      const bool shared = area->share == platform::Share::kShared;
      release_read_locks();
      if (index_done(NtxIndex::open(std::move(file), shared, &opened->index, g_table_work),
                     *opened)) {
        break;
      }
      continue;  // Retry
    }
    RuntimeError e = driver_error(GenCode::kOpen, 1003, opened->file, open_error_code(os_error));
    e.can_retry = true;
    e.can_default = true;
    if (raise_builtin(e) != Answer::kRetry) return;
  }
  area->indexes.push_back(std::move(opened));
  if (area->order == nullptr) {
    area->order = area->indexes.back().get();
    go_index_record(*area, Read::kWhenWanted);
  }
}

bool DBSEEK(const std::string& key, std::source_location at) {
  Frame frame("DBSEEK", at);
  WorkArea* area = current_area();
  if (area == nullptr) raise_not_in_use("DBSEEK");
  if (area->order == nullptr) {
    RuntimeError e = driver_error(GenCode::kNotIndexed, 1201, "");
    e.can_default = true;
    raise_builtin(e);
    if (WorkArea* after = current_area()) after->found = false;
    return false;
  }
  bool found = false;
  release_read_locks(area->order->index.get());
  while (!index_done(area->order->index->seek(key, &found), *area->order)) {
  }
  area->found = found;
  if (found) {
    go_index_record(*area);
  } else {
    go_eof(*area);
  }
  return found;
}

TableWork::TableWork() : owner_(!g_table_work) {
  if (!owner_) return;
  g_table_work = true;
  keep_read_locks(true);
}

TableWork::~TableWork() {
  if (!owner_) return;
  g_table_work = false;
  keep_read_locks(false);
}

bool FOUND() {
  const WorkArea* area = current_area();
  return area != nullptr && area->found;
}

void DBSKIP(int64_t n, std::source_location at) {
  Frame frame("DBSKIP", at);
  WorkArea* area = current_area();
  if (area == nullptr) raise_not_in_use("DBSKIP");
  area->found = false;
  if (n == 0) {
    if (!area->eof) go_record(*area, area->recno);
    return;
  }
  const bool forward = n > 0;
  for (int64_t step = 0; step != n; step += forward ? 1 : -1) {
    if (!skip_one(*area, forward)) break;
  }
}

bool EOF_() {
  const WorkArea* area = current_area();
  return area == nullptr || area->eof;
}

int SELECT() { return g_current; }

int SELECT(const std::string& alias) {
  const std::string wanted = upper(alias);
  for (auto& [number, area] : g_areas) {
    if (area->alias == wanted) return number;
  }
  return 0;
}

void DBSELECTAREA(int area) {
  if (area == 0) {
    g_current = lowest_empty_area();
  } else if (area > 0) {
    g_current = area;
  }
}

void DBSELECTAREA(const std::string& alias, std::source_location at) {
  Frame frame("DBSELECTAREA", at);
  for (;;) {
    const int number = SELECT(alias);
    if (number != 0) {
      g_current = number;
      return;
    }
    raise_builtin(no_alias(alias));
  }
}

void DBCLOSEAREA() { close_area(g_current); }

void DBCLOSEALL() {
  g_areas.clear();
  g_current = 1;
}

Value FIELD(const std::string& name, std::source_location at) {
  // Each try looks the work area up afresh: the handler may have changed it in between.
  for (;;) {
    WorkArea* area = current_area();
    const dbfntx::FieldDesc* field = area ? area->table->find_field(name) : nullptr;
    if (field != nullptr) {
      read_current(*area);
      return dbfntx::field_value(*field, area->record);
    }
    raise(no_variable(name), at);
  }
}

Value FIELD(const std::string& alias, const std::string& name, std::source_location at) {
  for (;;) {
    WorkArea* area = area_with_alias(alias);
    if (area == nullptr) {
      raise(no_alias(alias), at);
      continue;
    }
    const dbfntx::FieldDesc* field = area->table->find_field(name);
    if (field != nullptr) {
      read_current(*area);
      return dbfntx::field_value(*field, area->record);
    }
    raise(no_variable(name), at);
  }
}

uint64_t RECNO() {
  const WorkArea* area = current_area();
  return area == nullptr ? 0 : area->recno;
}

bool DELETED() {
  WorkArea* area = current_area();
  if (area != nullptr) read_current(*area);
  return area != nullptr && !area->eof && dbfntx::is_deleted(area->record);
}

}  // namespace vx
