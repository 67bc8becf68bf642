#include "lookup/party_lookup.h"

#include "runtime/text.h"
#include "dbfntx/workarea.h"
#include "lookup/titleput.h"

namespace vx {
namespace {

struct PartyTable {
  const char* folder;     // below images\, before the code
  const char* label;      // before the code on the last line
  const char* not_found;  // after the code
};

const PartyTable& table_of(PartyKind kind) {
  static const PartyTable kSupplier{"ssr\\", "Supplier#: ", " is not an existing supplier."};
  static const PartyTable kCustomer{"cust\\", "Customer#: ", " is not an existing customer."};
  return kind == PartyKind::kSupplier ? kSupplier : kCustomer;
}

}  // namespace

std::string party_lookup(PartyKind kind, const std::string& code, const DatabasePath& db) {
  const PartyTable& table = table_of(kind);
  DBSEEK(code);
  if (!FOUND()) return code + table.not_found;

  // Name, address, suburb when there is one, city; then the party's own code in 20 columns.
  Value message = join(TITLEPUT(FIELD("LAST_NAME")), "\r\n");
  message = join(join(message, FIELD("ADDRESS")), "\r\n");
  const Value suburb = FIELD("SUBURB");
  if (!EMPTY(suburb)) message = join(join(message, suburb), "\r\n");
  message = join(join(message, FIELD("CITY")), "\r\n");
  message = join(message, LEFT(join(FIELD("CODE"), SPACE(20)), 20));
  message = join(join(message, table.label), code);

  secure_image_folder(db, table.folder + code);
  return message.text();
}

}  // namespace vx
