/*
 * Answers a code with a message by seeking it in the work area's current order, then reading
 * fields of the record the seek landed on. What differs between the item kinds sits mostly in a
 * constant table row picked first; a switch adds the ending peculiar to a kind. No folder is
 * touched here: both outcomes hand back a folder step, which take_image_folder_step can carry out
 * once the table work is over.
 */
#include "lookup/item_lookup.h"

#include "dbfntx/workarea.h"
#include "runtime/dates.h"
#include "runtime/error.h"
#include "runtime/files.h"
#include "runtime/numbers.h"
#include "runtime/text.h"

namespace vx {
namespace {

// The wording, field names and rules that differ by item kind, so that one lookup routine serves
// all of them.
struct ItemTable {
  const char* heading;
  const char* price_field;
  bool trim_price;      // merchandise prices never begin with a blank
  // For code "AB123", a width of 2 gives folder "AB" and a width of 1 gives "A".
  int64_t group_width;  // characters of the code that name the group folder
  bool has_supplier;    // gives the supplier stock reference and number
  const char* not_found;
  const char* folder_line;
};

// The rows are static, so the returned reference stays valid after the call.
const ItemTable& table_of(ItemKind kind) {
  static const ItemTable kMerchandise{"Found merchandise code: ",
                                      "PRICE",
                                      true,
                                      2,
                                      true,
                                      " is not an existing merchandise code.",
                                      "(The folder, <database path>/images/"};
  static const ItemTable kRaw{"Found raw material code: ",
                              "PRICE_UNIT",
                              false,
                              1,
                              false,
                              " is not an existing raw material code.",
                              "(The folder, <database path>\\images\\"};
  static const ItemTable kStock{"Found standard stock code: ",
                                "PRICE",
                                false,
                                2,
                                true,
                                " is not an existing stock code.",
                                "(The folder, <database path>\\images\\"};
  switch (kind) {
    case ItemKind::kMerchandise:
      return kMerchandise;
    case ItemKind::kRawMaterial:
      return kRaw;
    case ItemKind::kStandardStock:
      break;
  }
  return kStock;
}

// A logical field used as a condition; any other kind is an argument error of the condition.
bool condition(const Value& v, std::source_location at = std::source_location::current()) {
  // The default for `at` is evaluated at the call, so the error carries the place that tested the
  // field, not this helper.
  if (!v.is_logical()) raise_fatal(argument_error(1066, "conditional"), at);
  return v.logical();
}

// The local price, or the dollar price when there is no local one.
std::string price_text(const ItemTable& table) {
  const Value local = FIELD(table.price_field);
  const Value dollars = FIELD("DOLL_PRICE");
  std::string text;
  // Local 0 and dollars 12.5 give "US$12.50". With both at zero the local price is shown, as
  // "0.00" padded to 11 columns unless the row trims it.
  if (equal(local, 0) && greater(dollars, 0)) {
    text = "US$" + LTRIM(STR(dollars, 12, 2));
  } else {
    text = STR(local, 11, 2);
  }
  return table.trim_price ? LTRIM(text) : text;
}

std::string stock_status() {
  if (condition(FIELD("IN_STOCK"))) return "  (IN STOCK)";
  const Value sold = FIELD("DATE_SOLD");
  // A date not later than Date{} counts as no sale and falls through to the last text.
  if (greater(sold, Date{})) return "  (NOT IN STOCK - SOLD " + DTOC(sold) + ")";
  return "  (NOT IN STOCK - not yet received?)";
}

std::string group_warning(const ItemTable& table, const std::string& group) {
  return std::string("\r\nThere is no pre-existing group image folder -") +
         "\r\n this will prevent saving of a preluding image." + "\r\n" + table.folder_line +
         group + "," + "\r\n may be created manually, if required.)";
}

}  // namespace

ItemResult item_lookup(ItemKind kind, const std::string& code) {
  const ItemTable& table = table_of(kind);
  const std::string group = LEFT(code, table.group_width);
  ItemResult result;
  // FOUND and the FIELD reads below depend on this seek, so nothing may move the record or change
  // the work area in between.
  DBSEEK(code);
  if (!FOUND()) {
    result.message = code + table.not_found;
    // A code beginning with "*" names no group.
    if (not_equal(code, "*")) {
      // The warning is not yet in the message: it travels in the step and is given out only if the
      // folder proves missing.
      result.folder = {ImageFolderStep::Kind::kWarn, group, group_warning(table, group)};
    }
    return result;
  }

  // Raw materials keep the empty reference and supplier 0.
  if (table.has_supplier) {
    result.stock_reference = clean_stock_reference(FIELD("SUPSTKREF"));
    result.supplier = FIELD("SUPPLR");
  }
  Value message = join(join(table.heading, code), "\r\n");
  message = join(join(join(message, FIELD("DESC")), "\r\n"), "Price: " + price_text(table));
  switch (kind) {
    case ItemKind::kMerchandise:
      message = join(message, stock_status());
      break;
    case ItemKind::kRawMaterial:
      message = join(join(message, "  per "), FIELD("UNIT_DEF"));
      break;
    case ItemKind::kStandardStock:
      break;
  }
  result.message = message.text();
  result.folder = {ImageFolderStep::Kind::kMake, group, ""};
  return result;
}

}  // namespace vx
