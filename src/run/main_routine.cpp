#include "run/main_routine.h"

#include <string>

#include "codes/normaleyes.h"
#include "codes/putisraw.h"
#include "dbfntx/workarea.h"
#include "lookup/item_lookup.h"
#include "lookup/netuseput.h"
#include "lookup/party_lookup.h"
#include "picture_rule/picture_rule.h"
#include "run/result_file.h"
#include "runtime/files.h"
#include "runtime/frame.h"
#include "runtime/numbers.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace vx {
namespace {

// Everything the run knows; it lives for the run and belongs to MAIN.
struct RunState {
  Value code;
  std::string message = "INVALID DATA";
  std::string stock_reference;
  Value supplier = Number(0);
  std::string picture;
  ImageFolderStep folder;  // left by the lookup, for after its table work
  DatabasePath db;
};

void look_up_party(RunState& run, PartyKind kind) {
  PartyResult party = party_lookup(kind, run.code.text());
  run.message = std::move(party.message);
  run.folder = std::move(party.folder);
  DBCLOSEAREA();
}

void look_up_item(RunState& run, ItemKind kind) {
  ItemResult item = item_lookup(kind, run.code.text());
  run.message = std::move(item.message);
  run.stock_reference = std::move(item.stock_reference);
  run.supplier = std::move(item.supplier);
  run.folder = std::move(item.folder);
  DBCLOSEAREA();
}

// The classification chain: the first test that holds decides the kind of the code and runs its
// lookup. A table another program holds makes NETUSEPUT false: in the party tests the code goes
// on down the chain, in the item branches the branch ends.
//
// This is the run's table work and nothing else: whatever lookup runs, its opens, seek, field
// reads and close happen here, each index keeping its read lock from one to the next, and every
// lock is let go when it returns.
void classify(RunState& run) {
  const TableWork tables;
  Value& code = run.code;
  if (exact_equal(code, "0")) {
    run.message = "Supplier code=0 (Undefined supplier)";
  } else if (LEN(code) == 4 && greater(VAL(code), 1000) && NETUSEPUT("supplrs", "supnum")) {
    look_up_party(run, PartyKind::kSupplier);
  } else if (LEN(code) == 5 && greater(VAL(code), 10000) && NETUSEPUT("customer", "cusnum")) {
    look_up_party(run, PartyKind::kCustomer);
  } else if (greater(VAL(code), 0) && LEN(code) > 2) {
    code = NORMALEYES(code);
    if (NETUSEPUT("imerch", "imercode")) look_up_item(run, ItemKind::kMerchandise);
  } else if (PUTISRAW(code.text())) {
    // Sought as the caller gave it, markers and all.
    if (NETUSEPUT("iraw", "irawcode")) look_up_item(run, ItemKind::kRawMaterial);
  } else if (LEN(code) > 2) {
    code = NORMALEYES(code);
    if (NETUSEPUT("istock", "istkcode")) look_up_item(run, ItemKind::kStandardStock);
  }
}

}  // namespace

void MAIN(const Value& work_folder, const Value& code, const Value& request_tag) {
  Frame frame("MAIN");
  RunState run;
  run.code = code;
  settings().date_format = "dd/mm/yy";

  // The work folder is made in the form the caller gave it, before anything else uses it.
  const std::string work = join(work_folder, "").text();
  if (!folder_exists(work)) make_folder(work);

  // The database path lies two levels above the work folder.
  DIRCHANGE(work);
  DIRCHANGE("..\\..");
  run.db = {CURDRIVE(), CURDIR()};

  classify(run);
  // Folders and pictures only now: they may wait, on a share or on a child program, and writers
  // would wait with them for any lock still held.
  run.message += take_image_folder_step(run.db, run.folder);
  run.picture = resolve_picture(run.supplier, run.stock_reference);

  DIRCHANGE(work);
  const Value head = join(request_tag, "\r\n");
  std::string text = head.text() + run.message + "\r\n";
  if (!run.picture.empty()) text += "SSR_pic=" + run.picture;
  MEMOWRIT(kResultFileName, text);
  DBCLOSEALL();
}

}  // namespace vx
