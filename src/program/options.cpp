/*
 * Finds a help or version option among the arguments and writes the matching text. answer_options
 * switches on what asked returns, and asked tests single arguments with option.
 */
#include "program/options.h"

#include "platform/platform.h"
#include "vx_version.h"

namespace vx::program {
namespace {

Asked option(const std::string& arg, OptionsAt at) {
  if (arg == "--help" || arg == "-h" || (at == OptionsAt::kAlone && arg == "/?")) {
    return Asked::kHelp;
  }
  if (arg == "--version") return Asked::kVersion;
  return Asked::kNothing;
}

}  // namespace

Asked asked(const std::vector<std::string>& args, OptionsAt at) {
  if (at == OptionsAt::kAlone) {
    // The size is tested before the element is read, so an empty command line asks for nothing.
    // Two arguments, even "-h -h", ask for nothing here either.
    return args.size() == 1 ? option(args[0], at) : Asked::kNothing;
  }
  for (const std::string& arg : args) {
    if (const Asked a = option(arg, at); a != Asked::kNothing) return a;
  }
  return Asked::kNothing;
}

std::string version_line(std::string_view name) {
  return std::string(name) + " " + VX_VERSION + "\n";
}

bool answer_options(const std::vector<std::string>& args, OptionsAt at, const About& about) {
  switch (asked(args, at)) {
    case Asked::kHelp:
      platform::write_stdout(about.usage);
      return true;
    case Asked::kVersion:
      platform::write_stdout(version_line(about.name));
      return true;
    case Asked::kNothing:
      break;
  }
  return false;
}

}  // namespace vx::program
