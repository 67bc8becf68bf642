// The runtime's current-directory operations.
#pragma once

#include <string>

namespace vx {

// Changes the current directory; false when it could not.
bool DIRCHANGE(const std::string& path);

// The current drive letter, upper case; empty on systems without drive letters.
std::string CURDRIVE();

// The current directory of the current drive: without the drive and its colon, without one
// leading and one trailing separator; empty at the root. A path longer than 255 characters reads
// as empty, as the runtime's 256-byte buffer could not hold it.
std::string CURDIR();

}  // namespace vx
