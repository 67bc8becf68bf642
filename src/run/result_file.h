// The result file the caller reads.
#pragma once

namespace vx {

// The name of the result file, in the work folder; MEMOWRIT writes it.
inline constexpr const char* kResultFileName = "vorlix.tmp";

}  // namespace vx
