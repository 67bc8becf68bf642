// Merchandise, raw-material and standard-stock lookups.
#pragma once

#include <string>

#include "lookup/image_folders.h"
#include "picture/picture.h"  // clean_stock_reference, which the lookup gives its result by
#include "runtime/value.h"

namespace vx {

enum class ItemKind { kMerchandise, kRawMaterial, kStandardStock };

struct ItemResult {
  std::string message;
  // Of a found merchandise or standard-stock item: where its supplier's picture may be.
  std::string stock_reference;
  Value supplier = Number(0);
};

// Seeks the code in the item table open in the current work area and gives the result message:
// description, price and, for merchandise, stock status; or that the item does not exist, with a
// warning when its group image folder is missing. A found item's group folder is made.
ItemResult item_lookup(ItemKind kind, const std::string& code, const DatabasePath& db);

}  // namespace vx
