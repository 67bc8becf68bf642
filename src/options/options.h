// The options every program we ship answers the same way: --help (or -h) prints its usage and
// --version its version on standard output, and the program ends with 0, touching nothing else.
// A misuse of a report program's command line is named on the first line of standard error
// ("vorlix-pictures: unknown option --bogus"), the usage after it, and the program ends with 2.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vx::options {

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
  // Anywhere on the command line before "--", which ends the options, and before whatever else
  // the program would make of it.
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

// An option of the program's own: its name ("--json") and whether the argument after it is its
// value ("--html FOLDER").
struct OptionSpec {
  std::string_view name;
  bool takes_value = false;
};

// A command line as the report programs read it.
struct CommandLine {
  std::vector<std::pair<std::string, std::string>> options;  // as given; the value "" for a flag
  std::vector<std::string> operands;                         // everything else, in order
  std::string misuse;  // of a misused line, its first fault: "unknown option --bogus"
  // Whether the option was given.
  bool has(std::string_view name) const;
  // The value it was last given; empty when never.
  std::string value(std::string_view name) const;
};

enum class Reading {
  kRun,         // *line holds what was asked for
  kAnswered,    // help or version was written to standard output: end with 0
  kMisused,     // line->misuse and the usage were written to standard error: end with 2
  kNotWritten,  // help or version could not be written to standard output, which standard
                // error says: end with 2
};

// Reads the program's options and operands, answering help and version as answer_options does
// (kAnywhere). "--" ends the options: every argument after it is an operand, so that a folder
// called "-h" or "--json" can be named. "-" alone is an operand. An option the program does not
// know, or one without its value, is a misuse: the first one found is named, as misused does.
Reading read_command_line(const std::vector<std::string>& args, std::span<const OptionSpec> known,
                          const About& about, CommandLine* line);

// The exit code a program ends with at once after reading its command line: 0 after help or
// version, 2 after a misuse; none when it is to run.
std::optional<int> exit_code_before_run(Reading reading);

// Names a misuse the program found in a line it has read: "<name>: <why>" on standard error, then
// the usage; gives 2, the exit code to end with.
int misused(const About& about, std::string_view why);

// Why the operands are not one database folder: "no database folder given", "one database folder,
// not two: <the second>", "one database folder, not 3: <each>"; empty when they are.
std::string one_folder(const std::vector<std::string>& operands);

// Why options given do not go together: "--fix and --csv do not go together", naming the first
// option given of any group and the first one after it from another group; empty when all that
// were given come from one group. Options of no group are not looked at.
std::string apart(const CommandLine& line,
                  std::initializer_list<std::initializer_list<std::string_view>> groups);

}  // namespace vx::options
