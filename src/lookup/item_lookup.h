// Merchandise, raw-material and standard-stock lookups.
#pragma once

#include <string>

#include "lookup/image_folders.h"
#include "picture_rule/picture_rule.h"  // clean_stock_reference, which the lookup gives its result by
#include "runtime/value.h"

namespace vx {

enum class ItemKind { kMerchandise, kRawMaterial, kStandardStock };

struct ItemResult {
  std::string message;
  // Of a found merchandise or standard-stock item: where its supplier's picture may be.
  std::string stock_reference;
  Value supplier = Number(0);
  // The group image folder: made when missing after a found item; after one that was not found,
  // only tested, and the message warns when it is missing.
  ImageFolderStep folder;
};

// Seeks the code in the item table open in the current work area and gives the result message:
// description, price and, for merchandise, stock status; or that the item does not exist. Only
// table work: the group image folder, and the warning when it is missing, are left to the caller,
// for after it.
ItemResult item_lookup(ItemKind kind, const std::string& code);

}  // namespace vx
