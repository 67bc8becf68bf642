/*
 * Picks the first three arguments that are not switches, in the order given, leaving unfilled
 * places as default Values.
 */
#include "run/arguments.h"

#include <cctype>

namespace vx {
namespace {

bool is_switch(const std::string& arg) {
  if (arg.starts_with("//")) return true;
  static constexpr std::string_view kPrefix = "--hb:";
  if (arg.size() < kPrefix.size()) return false;
  for (size_t i = 0; i < kPrefix.size(); ++i) {
    // tolower is undefined for negative char values, hence the cast; kPrefix is already lower
    // case, so only arg is folded.
    if (std::tolower(static_cast<unsigned char>(arg[i])) != kPrefix[i]) return false;
  }
  return true;
}

}  // namespace

std::array<Value, 3> positional_arguments(const std::vector<std::string>& args) {
  std::array<Value, 3> positional;
  size_t next = 0;
  for (const std::string& arg : args) {
    if (next == positional.size()) break;
    if (!is_switch(arg)) positional[next++] = arg;
  }
  return positional;
}

}  // namespace vx
