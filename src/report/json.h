// JSON text for the reports that scripts read.
#pragma once

#include <string>
#include <string_view>

namespace vx::report {

// A JSON string: quotes, backslashes and control bytes escaped; other bytes as they are (the
// database's own bytes, which a reader takes in the database's code page).
std::string json_string(std::string_view text);

}  // namespace vx::report
