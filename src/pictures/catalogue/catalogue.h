// The picture state of the whole catalogue: for every merchandise and standard-stock item the
// supplier picture vorlix gives for it, why an item has none, and the pictures no item uses.
//
// It reads each table once from start to end (shared, no index), lists each supplier picture
// folder once, and decides each item's picture from the listings by the same rule and the same
// file test as the item lookup: the listing stands in for the file test, name by name. What it
// finds goes to a Sink: one of the report forms, the gallery, or the fix planner.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pictures/catalogue/item.h"
#include "pictures/catalogue/status.h"
#include "report/progress.h"

namespace vx::imaging {
class Codec;
}

namespace vx::pictures {

// Takes the report as it is made: items in table order, then the files no item uses.
class Sink {
 public:
  virtual ~Sink() = default;
  // The suppliers' names, by supplier_slot of their folder's name, once before the first item:
  // the suppliers table's LAST_NAME in reading order (in UTF-8, decoded by that table's code
  // page), empty for a number it does not hold.
  // Only a sink that shows them asks for them: the suppliers table is read for it alone.
  virtual bool wants_suppliers() const { return false; }
  virtual void suppliers(const std::vector<std::string>& names) { (void)names; }
  // A sink that cannot take more (its output failing) says why; the report stops there, and
  // that failure is the report's.
  virtual Status item(const Item& item) = 0;
  virtual Status finish(const Summary& summary, const Unused& unused) = 0;
};

// The tables read, in this order.
inline constexpr std::string_view kTables[] = {"imerch", "istock"};

// Makes the report for the database folder into the sink `make_sink` gives once every table is
// open. A failure says why it could not be made: a table missing, held exclusively, unreadable,
// or without the fields the lookup reads (nothing has been written then, unless a table could not
// be read to its end), the sink's own failure, or a picture this machine could not decode.
using SinkMaker = std::function<std::unique_ptr<Sink>()>;
// With `verify`, every found picture is read (no link followed, never waiting) and decoded, and
// the item says whether it can be shown; without it no found picture's bytes are read. A near
// miss of another picture format is given a conversion only when `converter` decodes it (read
// then, as a conversion would read it); without a converter it is left for a person. The tables'
// texts (and the suppliers' names) are decoded by `code_page` when it is one of
// report::kCodePages, else by the code page each table's header names, else by
// report::kDefaultCodePage.
Status report_pictures(std::string_view folder, const SinkMaker& make_sink,
                       report::Progress* progress, imaging::Codec* verify = nullptr,
                       imaging::Codec* converter = nullptr, int code_page = 0);

}  // namespace vx::pictures
