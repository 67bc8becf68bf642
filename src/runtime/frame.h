// Routine call frames, for the "Called from NAME(LINE)" lines of an error report.
//
// Every routine opens with a Frame guard that names it. Calls made from a routine pass their call
// site (a defaulted std::source_location parameter), so the line recorded for each routine is the
// line of the statement it is running. Built-in operations that appear in the report (the table
// operations) open a frame too and stay at line 0.
#pragma once

#include <source_location>
#include <string>
#include <vector>

namespace vx {

struct FrameInfo {
  const char* name;
  unsigned line;
};

class Frame {
 public:
  // Notes `caller` as the line of the routine running now, then enters `name`.
  explicit Frame(const char* name, std::source_location caller);
  // The outermost frame (MAIN), entered from outside any routine.
  explicit Frame(const char* name);
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
};

// Notes `at` as the line of the innermost routine (done before an error is reported).
void note_line(std::source_location at);

// The active frames, innermost first.
std::vector<FrameInfo> active_frames();

}  // namespace vx
