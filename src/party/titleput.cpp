/*
 * Turns a stored name around at its first comma, working on positions counted from 1.
 */
#include "party/titleput.h"

#include "runtime/frame.h"
#include "runtime/text.h"

namespace vx {

std::string TITLEPUT(const Value& name, std::source_location at) {
  Frame frame("TITLEPUT", at);
  const int64_t comma = AT(",", name);
  // "Widget," has its comma at 7 and trimmed length 7, so it stays unturned.
  if (comma != 0 && comma < LEN(TRIM(name))) {
    const std::string given = TRIM(LTRIM(SUBSTR(name, comma + 1)));
    return TRIM(given + " " + LTRIM(LEFT(name, comma - 1)));
  }
  return TRIM(name);
}

}  // namespace vx
