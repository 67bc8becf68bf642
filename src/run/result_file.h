// The result file the caller reads.
#pragma once

#include <string>

namespace vx {

// The name of the result file, in the work folder.
inline constexpr const char* kResultFileName = "vorlix.tmp";

// Writes `text` as the whole file `name`, followed by the end-of-file mark 0x1A. The file is
// created or emptied, and no other process may open it while it is written. False, with nothing
// written, when it cannot be created; true when the whole text was written.
bool MEMOWRIT(const std::string& name, const std::string& text);

}  // namespace vx
