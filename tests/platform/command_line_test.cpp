/*
 * Splits whole command lines into arguments and compares each list exactly, so a lost empty
 * argument or a stray quote fails the row. Wildcards must come through unexpanded.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace vx::platform {
namespace {

TEST(SplitCommandLine, FollowsTheWindowsRules) {
  using Args = std::vector<std::string>;
  const struct {
    const char* line;
    Args args;
  } cases[] = {
      {"prog a b c", {"prog", "a", "b", "c"}},
      {"  prog\t a \t b  ", {"prog", "a", "b"}},
      {R"("C:\Program Files\x.exe" "D:\Shop Data\work" 123 T1)",
       {R"(C:\Program Files\x.exe)", R"(D:\Shop Data\work)", "123", "T1"}},
      {R"(prog "1234 " T1)", {"prog", "1234 ", "T1"}},
      {R"(prog "" T1)", {"prog", "", "T1"}},
      {R"(prog a"b c"d)", {"prog", "ab cd"}},
      {R"(prog say\"hi\" x)", {"prog", "say\"hi\"", "x"}},
      {R"(prog "a \" b")", {"prog", "a \" b"}},
      {R"(prog C:\dir\ x)", {"prog", R"(C:\dir\)", "x"}},
      {R"(prog *.dbf ?)", {"prog", "*.dbf", "?"}},
      {R"(prog "unclosed tail)", {"prog", "unclosed tail"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_command_line(c.line), c.args) << c.line;
  }
}

}  // namespace
}  // namespace vx::platform
