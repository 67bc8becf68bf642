// Splitting a whole command line into arguments, as the Windows side receives it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vx::platform {

// Splits at blanks and tabs. A stretch in double quotes may hold blanks and tabs; the quotes are
// dropped; a backslash directly before a double quote stands for a literal double quote (every
// other backslash is itself); an empty quoted stretch is an empty argument. No wildcard expansion.
// The first argument is the program itself.
std::vector<std::string> split_command_line(std::string_view line);

}  // namespace vx::platform
