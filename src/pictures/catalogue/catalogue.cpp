// The report made: the two tables read once from start to end, each item matched against the
// supplier folders, its picture decoded when asked (a worker per core, within the decoding
// budget), and everything handed to the sink in table order.
#include "pictures/catalogue/catalogue.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "dbfntx/fields/field_decode.h"
#include "dbfntx/files/platform_file.h"
#include "dbfntx/format/dbf_table.h"
#include "imaging/common.h"
#include "imaging/imaging.h"
#include "party/titleput.h"
#include "picture_rule/picture_rule.h"
#include "pictures/catalogue/matcher.h"
#include "pictures/catalogue/tree.h"
#include "pictures/catalogue/viewing.h"
#include "platform/names.h"
#include "platform/platform.h"
#include "report/code_page.h"
#include "report/files.h"
#include "report/utf8.h"
#include "runtime/text.h"

namespace vx::pictures {
namespace {

// The text of a character field without its trailing blanks; "" when the table has no such field.
std::string trimmed_field(const dbfntx::FieldDesc* field, std::string_view record) {
  if (field == nullptr) return std::string();
  std::string_view bytes = dbfntx::field_bytes(*field, record);
  while (!bytes.empty() && bytes.back() == ' ') bytes.remove_suffix(1);
  return std::string(bytes);
}

Status fail(const std::string& file, const std::string& why) {
  return Status::failed(file + ": " + why);
}

// A table opened for the report, with the fields it reads.
struct OpenTable {
  std::string_view name;
  std::string file_name;
  std::unique_ptr<dbfntx::DbfTable> table;
  const dbfntx::FieldDesc* reference = nullptr;
  const dbfntx::FieldDesc* supplier = nullptr;
  const dbfntx::FieldDesc* code = nullptr;
  const dbfntx::FieldDesc* description = nullptr;
  const report::CodePage* code_page = nullptr;  // the text's
};

// Opens the table shared, as the lookup does, so that the caller's writers keep working; for
// reading only, as the check does, so that a user who may only read the folder gets the report.
Status open_table(std::string_view db, OpenTable& t, int code_page) {
  int os_code = 0;
  std::unique_ptr<dbfntx::ReadableFile> file = dbfntx::open_platform_file(
      report::join_path(db, t.file_name), platform::Share::kShared, &os_code, /*read_only=*/true);
  if (!file && (os_code == platform::kFileNotFound || os_code == platform::kPathNotFound)) {
    // The folder is named: a table missing most often means the wrong folder was given.
    return Status::failed(report::visible_text(db) + ": no table " + t.file_name + " here");
  }
  if (!file) return fail(t.file_name, report::open_failure(os_code));
  const dbfntx::Status status = dbfntx::DbfTable::open(std::move(file), &t.table);
  if (status.is_corrupt()) return fail(t.file_name, "damaged: " + status.why());
  if (!status.is_ok()) return fail(t.file_name, report::read_failure(status));

  // The lookup reads these two of every item it finds; without them it stops with an error.
  t.reference = t.table->find_field("SUPSTKREF");
  t.supplier = t.table->find_field("SUPPLR");
  const std::string blank = t.table->blank_record();
  if (t.reference == nullptr) return fail(t.file_name, "no field SUPSTKREF");
  if (t.supplier == nullptr) return fail(t.file_name, "no field SUPPLR");
  if (!dbfntx::field_value(*t.reference, blank).is_text()) {
    return fail(t.file_name, "SUPSTKREF is not a character field");
  }
  if (!dbfntx::field_value(*t.supplier, blank).is_number()) {
    return fail(t.file_name, "SUPPLR is not a numeric field");
  }
  t.code = t.table->find_field("CODE");
  t.description = t.table->find_field("DESC");
  t.code_page = &report::table_code_page(code_page, t.table->layout().language_driver);
  return Status::ok();
}

// Reads and decodes the found picture of an item (looked_at names it) through the tree, within
// the process's decoding budget, and says whether it can be shown.
void view_picture(Item& item, Tree& tree, imaging::Codec& codec) {
  std::string why;
  const platform::FolderHandle* folder = tree.folder(item.looked_at.folder, &why);
  int os_error = 0;
  // The file's bytes and their charge, held until the picture is judged.
  imaging::Hold hold(imaging::decode_budget());
  std::optional<std::string> bytes;
  if (folder != nullptr) bytes = read_picture(*folder, item.looked_at.name, hold, &os_error, &why);
  tree.let_go_now_and_then();
  item.viewable = false;
  if (!bytes && folder != nullptr && !why.empty()) {
    item.viewable_why = why;  // refused as too large, unread
    return;
  }
  if (!bytes) {
    item.viewable_why = "cannot be read: " + (folder != nullptr && os_error == platform::kIsLink
                                                  ? std::string("a link, not followed")
                                              : folder == nullptr ? why
                                                                  : report::open_failure(os_error));
    return;
  }
  // Judged by the name the caller is given, which may differ from the file's in letter case.
  const Viewing viewing = judge_picture(item.picture, *bytes, codec);
  item.viewable = viewing.viewable;
  item.viewable_why = viewing.why;
}

// Reads and decodes the found pictures of a run of items, one worker per core, each with folder
// handles of its own, all within the process's decoding budget; the items keep their order. A
// picture this machine failed to decode (no memory) is named in *machine, the first one alone.
// Memory running out on a worker's way is such a failure too, never the end of the process.
void view_pictures(std::string_view db, std::vector<Item>& items, imaging::Codec& codec,
                   std::string* machine) {
  std::atomic<size_t> next{0};
  std::mutex machine_mutex;
  std::atomic<bool> short_of_memory{false};
  const auto work = [&] {
    try {
      Tree tree(db);
      for (size_t k; (k = next++) < items.size();) {
        Item& item = items[k];
        if (item.looked_at.name.empty()) continue;
        try {
          view_picture(item, tree, codec);
        } catch (const std::bad_alloc&) {
          item.viewable = false;
          item.viewable_why.clear();
          short_of_memory = true;
          continue;
        }
        if (imaging::machine_failure(item.viewable_why)) {
          const std::lock_guard<std::mutex> lock(machine_mutex);
          if (machine->empty()) {
            *machine = report::visible_text(ssr_path(item.looked_at.folder, item.looked_at.name)) +
                       ": " + item.viewable_why;
          }
        }
      }
    } catch (const std::bad_alloc&) {
      short_of_memory = true;
    }
  };
  const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 16);
  std::vector<std::thread> threads;
  for (size_t w = 1; w < workers; ++w) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer workers
    }
  }
  work();
  for (std::thread& t : threads) t.join();
  if (short_of_memory && machine->empty()) *machine = imaging::not_decoded_here("out of memory");
  // An item whose look ran out of memory is said so, as far as memory now allows.
  for (Item& item : items) {
    if (item.viewable == false && item.viewable_why.empty() && !item.looked_at.name.empty()) {
      item.viewable_why = imaging::not_decoded_here("out of memory");
    }
  }
}

bool cannot_be_shown(const Item& item) {
  return item.outcome == Outcome::kFound && item.viewable == false;
}

// Items are handed on in runs of this many when their pictures are decoded, so that the workers
// share the run's decoding.
constexpr size_t kViewedRun = 256;

// Reads the table from start to end and hands each of its items to the sink.
Status report_table(OpenTable& t, Matcher& catalogue, Sink& sink, report::Progress* progress,
                    Summary& summary, std::string_view db, imaging::Codec* verify,
                    std::string* machine) {
  if (progress) progress->begin(t.file_name, t.table->record_count());
  std::vector<Item> viewed;  // with verify: the items whose pictures are yet to be decoded
  const auto hand_on = [&] {
    view_pictures(db, viewed, *verify, machine);
    Status taken = Status::ok();
    for (const Item& v : viewed) {
      summary.cannot_be_shown += cannot_be_shown(v);
      taken = sink.item(v);
      if (!taken.is_ok()) break;
    }
    viewed.clear();
    return taken;
  };
  Item item;
  dbfntx::RecordRuns runs = t.table->records();
  while (runs.next() && !runs.cut_short()) {
    for (uint64_t k = 0; k < runs.count(); ++k) {
      const std::string_view record = runs.record(k);
      item = Item();
      item.table = t.name;
      item.record = runs.first() + k;
      item.deleted = dbfntx::is_deleted(record);
      item.code = report::decode_text(trimmed_field(t.code, record), *t.code_page);
      item.description = report::decode_text(trimmed_field(t.description, record), *t.code_page);
      item.reference = clean_stock_reference(dbfntx::field_value(*t.reference, record));
      catalogue.resolve(item, dbfntx::field_value(*t.supplier, record));
      // The names are made of the reference's bytes; from here on it is only shown.
      item.reference = report::decode_text(item.reference, *t.code_page);
      ++summary.items;
      summary.found += item.outcome == Outcome::kFound;
      if (!item.near_misses.empty()) ++summary.near_misses;
      Status taken = Status::ok();
      if (verify == nullptr) {
        summary.cannot_be_shown += cannot_be_shown(item);
        taken = sink.item(item);
      } else {
        viewed.push_back(std::move(item));
        if (viewed.size() == kViewedRun) taken = hand_on();
      }
      if (!taken.is_ok()) {
        if (progress) progress->end();
        return taken;
      }
    }
    if (progress) progress->advance(runs.first() - 1 + runs.count());
  }
  if (!runs.status().is_ok() || runs.cut_short()) {
    if (progress) progress->end();
    if (runs.cut_short()) return fail(t.file_name, "damaged: record cannot be read in full");
    return fail(t.file_name, report::read_failure(runs.status()));
  }
  const Status taken = viewed.empty() ? Status::ok() : hand_on();
  if (progress) progress->end();
  return taken;
}

// The suppliers' names by their folder's slot, from the suppliers table when it can be read: the
// report is about pictures, and a missing or damaged suppliers table leaves only the names out.
// The first record of a number counts, as the supplier lookup's seek finds it; a deleted one only
// where no other holds the number.
std::vector<std::string> supplier_names(std::string_view db, int code_page) {
  std::vector<std::string> names(kSupplierSlots);
  int os_code = 0;
  std::unique_ptr<dbfntx::ReadableFile> file = dbfntx::open_platform_file(
      report::join_path(db, "supplrs.dbf"), platform::Share::kShared, &os_code, /*read_only=*/true);
  // Something put where the table belongs is worth a word: a missing table says enough by itself.
  if (!file && os_code == platform::kNotPlainFile) {
    platform::write_stderr("vorlix-pictures: supplrs.dbf: " + report::open_failure(os_code) +
                           ": the suppliers' names are left out\n");
  }
  std::unique_ptr<dbfntx::DbfTable> table;
  if (!file || !dbfntx::DbfTable::open(std::move(file), &table).is_ok()) return names;
  const dbfntx::FieldDesc* number = table->find_field("SUPNUM");
  const dbfntx::FieldDesc* name = table->find_field("LAST_NAME");
  if (number == nullptr || name == nullptr) return names;
  const report::CodePage& page =
      report::table_code_page(code_page, table->layout().language_driver);
  std::vector<bool> live(kSupplierSlots, false);
  // A table cut short or failing leaves out the names it did not give.
  dbfntx::RecordRuns runs = table->records();
  while (runs.next()) {
    for (uint64_t k = 0; k < runs.count(); ++k) {
      const std::string_view record = runs.record(k);
      const Value value = dbfntx::field_value(*number, record);
      const std::string text = value.is_number() ? supplier_folder_text(value)
                               : value.is_text() ? TRIM(LTRIM(value))
                                                 : std::string();
      const int slot = supplier_slot(text);
      const bool deleted = dbfntx::is_deleted(record);
      if (slot < 0 || live[slot] || (deleted && !names[slot].empty())) continue;
      const Value last_name = dbfntx::field_value(*name, record);
      if (!last_name.is_text()) continue;
      names[slot] = report::decode_text(TITLEPUT(last_name), page);
      live[slot] = !deleted;
    }
  }
  return names;
}

}  // namespace

Status report_pictures(std::string_view folder, const SinkMaker& make_sink,
                       report::Progress* progress, imaging::Codec* verify,
                       imaging::Codec* converter, int code_page) {
  // Every table is open before a word is written: a missing one leaves no half report.
  std::vector<OpenTable> tables;
  for (std::string_view name : kTables) {
    OpenTable& t = tables.emplace_back();
    t.name = name;
    t.file_name = std::string(name) + ".dbf";
    if (Status opened = open_table(folder, t, code_page); !opened.is_ok()) return opened;
  }
  Matcher catalogue(folder, verify != nullptr, converter);
  catalogue.list_supplier_folders();
  const std::unique_ptr<Sink> sink = make_sink();
  if (sink->wants_suppliers()) sink->suppliers(supplier_names(folder, code_page));
  Summary summary;
  std::string machine;  // the first picture this machine failed to decode
  for (OpenTable& t : tables) {
    Status read = report_table(t, catalogue, *sink, progress, summary, folder, verify, &machine);
    if (!read.is_ok()) return read;
  }
  const Unused unused = catalogue.unused();
  summary.unused = unused.pictures.size() + unused.unnameable.size();
  summary.leftovers = unused.leftovers.size();
  for (const FolderCount& c : unused.other_files) summary.other_files += c.files;
  if (Status finished = sink->finish(summary, unused); !finished.is_ok()) return finished;
  if (machine.empty()) machine = catalogue.machine_failure();
  // The report is written, but says nothing true of the pictures this machine could not decode.
  if (!machine.empty()) {
    return Status::failed(machine + " (the report does not say whether such pictures are whole)");
  }
  return Status::ok();
}

}  // namespace vx::pictures
