/*
 * Holds the single Settings object, built with its defaults on first use.
 */
#include "runtime/settings.h"

namespace vx {

Settings& settings() {
  static Settings s;
  return s;
}

}  // namespace vx
