// The raw-material code test.
#pragma once

#include <string>

namespace vx {

// True when the code is one letter and four digits not all zero (A1234), possibly preceded by "*"
// or followed by one of "*", "/" and "\", trailing blanks aside. Works on its own copy.
bool PUTISRAW(std::string code);

}  // namespace vx
