// Opening a lookup's table and index beside the other programs that use them.
#pragma once

#include <source_location>
#include <string>

namespace vx {

// Opens the table shared in the current work area, with the index as its controlling order.
// False, with the work area empty and nothing shown, when another program holds the table so that
// it cannot be opened shared; true otherwise (also when the index could not be added).
bool NETUSEPUT(const std::string& table, const std::string& index,
               std::source_location at = std::source_location::current());

}  // namespace vx
