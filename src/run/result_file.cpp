/*
 * Hands a file's name, its text and the byte 0x1A to the platform's whole-file writer.
 */
#include "run/result_file.h"

#include "platform/platform.h"

namespace vx {

bool MEMOWRIT(const std::string& name, const std::string& text) {
  return platform::write_whole_file(name, text, '\x1A');
}

}  // namespace vx
