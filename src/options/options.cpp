#include "options/options.h"

#include "platform/platform.h"
#include "vx_version.h"

namespace vx::options {
namespace {

constexpr std::string_view kEndOfOptions = "--";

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
    return args.size() == 1 ? option(args[0], at) : Asked::kNothing;
  }
  for (const std::string& arg : args) {
    if (arg == kEndOfOptions) break;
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

bool CommandLine::has(std::string_view name) const {
  for (const auto& [given, value] : options) {
    if (given == name) return true;
  }
  return false;
}

std::string CommandLine::value(std::string_view name) const {
  std::string last;
  for (const auto& [given, value] : options) {
    if (given == name) last = value;
  }
  return last;
}

Reading read_command_line(const std::vector<std::string>& args, std::span<const OptionSpec> known,
                          const About& about, CommandLine* line) {
  *line = CommandLine();
  Asked first_asked = Asked::kNothing;
  bool options_ended = false;
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      line->operands.push_back(arg);
      continue;
    }
    if (arg == kEndOfOptions) {
      options_ended = true;
      continue;
    }
    if (const Asked a = option(arg, OptionsAt::kAnywhere); a != Asked::kNothing) {
      if (first_asked == Asked::kNothing) first_asked = a;
      continue;
    }
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& s : known) {
      if (s.name == arg) spec = &s;
    }
    if (spec == nullptr || (spec->takes_value && k + 1 == args.size())) {
      if (line->misuse.empty()) {
        line->misuse = spec == nullptr ? "unknown option " + arg : arg + " needs a value";
      }
      continue;
    }
    line->options.emplace_back(arg, spec->takes_value ? args[++k] : std::string());
  }
  // Help and version are answered whatever else the line holds, as answer_options does.
  if (first_asked != Asked::kNothing) {
    if (platform::write_stdout(first_asked == Asked::kHelp ? std::string(about.usage)
                                                           : version_line(about.name))) {
      return Reading::kAnswered;
    }
    platform::write_stderr(std::string(about.name) + ": standard output cannot be written\n");
    return Reading::kNotWritten;
  }
  if (!line->misuse.empty()) {
    misused(about, line->misuse);
    return Reading::kMisused;
  }
  return Reading::kRun;
}

std::optional<int> exit_code_before_run(Reading reading) {
  switch (reading) {
    case Reading::kAnswered:
      return 0;
    case Reading::kMisused:
    case Reading::kNotWritten:
      return 2;
    case Reading::kRun:
      break;
  }
  return std::nullopt;
}

int misused(const About& about, std::string_view why) {
  platform::write_stderr(std::string(about.name) + ": " + std::string(why) + "\n" +
                         std::string(about.usage));
  return 2;
}

std::string one_folder(const std::vector<std::string>& operands) {
  if (operands.empty()) return "no database folder given";
  if (operands.size() == 1) return std::string();
  // Two is the common slip (a folder name with a blank, not quoted): the second names it.
  if (operands.size() == 2) return "one database folder, not two: " + operands[1];
  std::string why = "one database folder, not " + std::to_string(operands.size()) + ":";
  for (size_t k = 0; k < operands.size(); ++k) why += (k > 0 ? ", " : " ") + operands[k];
  return why;
}

std::string apart(const CommandLine& line,
                  std::initializer_list<std::initializer_list<std::string_view>> groups) {
  const auto group_of = [&](const std::string& option) -> int {
    int n = 0;
    for (const auto& group : groups) {
      for (std::string_view name : group) {
        if (name == option) return n;
      }
      ++n;
    }
    return -1;
  };
  const std::string* first = nullptr;
  int first_group = -1;
  for (const auto& [option, value] : line.options) {
    const int group = group_of(option);
    if (group < 0) continue;
    if (first == nullptr) {
      first = &option;
      first_group = group;
    } else if (group != first_group) {
      return *first + " and " + option + " do not go together";
    }
  }
  return std::string();
}

}  // namespace vx::options
