/*
 * Keeps one process-wide stack of routine names and lines; Frame's constructors push and its
 * destructor pops, so guards must end in reverse order of creation.
 */
#include "runtime/frame.h"

namespace vx {
namespace {

std::vector<FrameInfo>& stack() {
  static std::vector<FrameInfo> frames;
  return frames;
}

}  // namespace

Frame::Frame(const char* name, std::source_location caller) {
  // Must precede the push, while the top entry is still the calling routine.
  note_line(caller);
  stack().push_back({name, 0});
}

Frame::Frame(const char* name) { stack().push_back({name, 0}); }

Frame::~Frame() { stack().pop_back(); }

void note_line(std::source_location at) {
  if (!stack().empty()) stack().back().line = at.line();
}

std::vector<FrameInfo> active_frames() { return {stack().rbegin(), stack().rend()}; }

}  // namespace vx
