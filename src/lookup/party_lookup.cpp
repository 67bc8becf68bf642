#include "lookup/party_lookup.h"

#include "dbfntx/workarea.h"
#include "party/titleput.h"
#include "runtime/text.h"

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

PartyResult party_lookup(PartyKind kind, const std::string& code) {
  const PartyTable& table = table_of(kind);
  DBSEEK(code);
  if (!FOUND()) return {code + table.not_found, {}};

  // Name, address, suburb when there is one, city; then the party's own code in 20 columns.
  Value message = join(TITLEPUT(FIELD("LAST_NAME")), "\r\n");
  message = join(join(message, FIELD("ADDRESS")), "\r\n");
  const Value suburb = FIELD("SUBURB");
  if (!EMPTY(suburb)) message = join(join(message, suburb), "\r\n");
  message = join(join(message, FIELD("CITY")), "\r\n");
  message = join(message, LEFT(join(FIELD("CODE"), SPACE(20)), 20));
  message = join(join(message, table.label), code);

  return {message.text(), {ImageFolderStep::Kind::kMake, table.folder + code, ""}};
}

}  // namespace vx
