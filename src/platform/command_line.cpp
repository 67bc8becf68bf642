/*
 * Splits a command line in one pass, each turn skipping blanks and then gathering one argument.
 */
#include "platform/command_line.h"

namespace vx::platform {

std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> args;
  size_t i = 0;
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    std::string arg;
    bool quoted = false;
    for (; i < line.size(); ++i) {
      const char c = line[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      // Tested before the plain quote, or the escaped one would toggle quoting. In a\\"b the
      // second backslash takes the quote, giving a\"b.
      if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
        arg += '"';
        ++i;
      } else if (c == '"') {
        quoted = !quoted;
      } else {
        arg += c;
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace vx::platform
