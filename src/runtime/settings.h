// The process-wide settings the runtime operations read.
#pragma once

#include <string>

namespace vx {

struct Settings {
  std::string date_format = "mm/dd/yy";  // the run sets "dd/mm/yy" at start-up
  bool exact = false;                    // exact text comparison for "=" and "!="
  bool exclusive = true;                 // a table open that does not ask for shared use
  int epoch = 1900;                      // first year of two-digit years
};

// The settings in force; one run, one thread, so a plain global object.
Settings& settings();

}  // namespace vx
