/*
 * Words an item's outcome and its first near miss, with why() building on hint(); the list must
 * therefore come with the nearest first.
 */
#include "pictures/forms/words.h"

namespace vx::pictures {

std::string hint(const Item& item) {
  if (item.near_misses.empty()) return std::string();
  const NearMissFile& nearest = item.near_misses.front();
  return std::string(near_miss_text(nearest.kind)) + ": " + nearest.file;
}

std::string why(const Item& item) {
  std::string text = outcome_text(item.outcome);
  if (!item.near_misses.empty()) text += "; " + hint(item);
  return text;
}

}  // namespace vx::pictures
