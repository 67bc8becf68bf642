// The program's positional arguments.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "runtime/value.h"

namespace vx {

// The work folder, the code and the request tag, in that order. Arguments beginning with "//" or
// with "--hb:" in any letter case are runtime switches and do not count; further arguments are
// ignored; an argument not given is absent (not empty).
std::array<Value, 3> positional_arguments(const std::vector<std::string>& args);

}  // namespace vx
