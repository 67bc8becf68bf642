// Supplier pictures.
#pragma once

#include <string>

#include "runtime/value.h"

namespace vx {

// The path, relative to the database path, of the supplier's picture of an item:
// images\ssr\<supplier>\<reference>.png or .jpg, the reference as given, lower-cased or
// upper-cased; a ".png" before a ".jpg". Empty when there is none. Runs at the database path.
std::string resolve_picture(const Value& supplier, const std::string& reference);

}  // namespace vx
