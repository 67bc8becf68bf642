// The options every program we ship answers the same way: --help (or -h) prints its usage and
// --version its version on standard output, and the program ends with 0, touching nothing else.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vx::program {

// What a program says of itself.
struct About {
  std::string_view name;   // the program's name, as it is installed
  std::string_view usage;  // the usage text, ending in a line break
};

// Where the options count.
enum class OptionsAt {
  // Only as the sole argument (then "/?" asks for help too). For a program whose caller passes
  // positional arguments that may look like options: any other command line is left to it.
  kAlone,
  // Anywhere on the command line, before whatever else the program would make of it.
  kAnywhere,
};

enum class Asked { kNothing, kHelp, kVersion };

// What the arguments (the program's own name excluded) ask for; the first option found wins.
Asked asked(const std::vector<std::string>& args, OptionsAt at);

// The version line: the name, a blank and the project's version.
std::string version_line(std::string_view name);

// Answers a help or version option: writes the usage or the version line to standard output and
// returns true (the program then ends with 0); false when neither was asked for.
bool answer_options(const std::vector<std::string>& args, OptionsAt at, const About& about);

}  // namespace vx::program
