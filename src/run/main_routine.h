// The run: from the three arguments to the result file.
#pragma once

#include "runtime/value.h"

namespace vx {

// Runs once: secures the work folder, moves to the database path two levels above it, classifies
// the code and looks it up, moves back and writes the result file. Failures it does not handle
// end the process through the error handler's Quit.
void MAIN(const Value& work_folder, const Value& code, const Value& request_tag);

}  // namespace vx
