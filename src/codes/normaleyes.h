// Code normalisation for merchandise and standard-stock codes.
#pragma once

#include <source_location>

#include "runtime/value.h"

namespace vx {

// The code under which the item is filed: codes of three to six characters expanded to seven by a
// filler after their first two characters, codes of eight or more translated through the
// cross-reference table ilookup ("*invalid*" when it does not hold them), others trimmed. Leaves
// the current work area as it found it.
Value NORMALEYES(Value code, std::source_location at = std::source_location::current());

}  // namespace vx
