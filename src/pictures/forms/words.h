// What the text and CSV forms say of an item in a few words.
#pragma once

#include <cstdint>
#include <string>

#include "pictures/catalogue/item.h"

namespace vx::pictures {

// The nearest miss, when there is one: "letter case differs: <path>".
std::string hint(const Item& item);

// What is wrong, and the nearest miss when there is one: "no file; letter case differs: <path>".
std::string why(const Item& item);

}  // namespace vx::pictures
