// A value kept for each supplier folder's name. Nearly every name is a supplier number text
// ("-999" to "9999"), found in a table by its supplier_slot without hashing; any other name in a
// map.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pictures/catalogue/item.h"

namespace vx::pictures {

template <typename T>
class ByFolder {
 public:
  // The value kept for the name; null when none is.
  const T* find(std::string_view name) const {
    const int slot = supplier_slot(name);
    if (slot >= 0) return by_slot_[slot] ? &*by_slot_[slot] : nullptr;
    const auto known = by_name_.find(std::string(name));
    return known != by_name_.end() ? &known->second : nullptr;
  }

  // Keeps the value for the name, in place of any kept before.
  void keep(const std::string& name, T value) {
    const int slot = supplier_slot(name);
    if (slot >= 0) {
      by_slot_[slot] = std::move(value);
    } else {
      by_name_.insert_or_assign(name, std::move(value));
    }
  }

 private:
  std::vector<std::optional<T>> by_slot_ = std::vector<std::optional<T>>(kSupplierSlots);
  std::unordered_map<std::string, T> by_name_;
};

}  // namespace vx::pictures
