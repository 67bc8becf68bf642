// Party names in reading order.
#pragma once

#include <source_location>
#include <string>

#include "runtime/value.h"

namespace vx {

// "Widget Company, The" becomes "The Widget Company": the part after the first comma, one blank,
// the part before it. A comma with nothing after it leaves the name as stored. Trailing blanks go.
std::string TITLEPUT(const Value& name, std::source_location at = std::source_location::current());

}  // namespace vx
