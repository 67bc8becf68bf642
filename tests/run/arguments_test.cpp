/*
 * Runs a table of argument lists through positional_arguments and compares each result slot by
 * slot: the expected texts first, in order, then absent values.
 */
#include "run/arguments.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

struct ArgsCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> expected;  // present positional arguments, in order
};

TEST(PositionalArguments, SkipsRuntimeSwitchesAndIgnoresExtras) {
  // A skipped switch leaves no gap: in {"w", "//7", "T1"} the "T1" moves up to index 1, while an
  // empty string keeps its slot.
  const ArgsCase cases[] = {
      {"three arguments", {"w", "123", "T1"}, {"w", "123", "T1"}},
      {"extras ignored", {"w", "123", "T1", "x", "y"}, {"w", "123", "T1"}},
      {"none", {}, {}},
      {"missing tag", {"w", "123"}, {"w", "123"}},
      {"// switch does not count", {"w", "//7", "T1"}, {"w", "T1"}},
      {"--hb: switch in any case", {"--HB:gtcgi", "w", "--Hb:x", "1", "T"}, {"w", "1", "T"}},
      {"a lone / counts", {"/", "-", "--hb"}, {"/", "-", "--hb"}},
      {"empty arguments count", {"", "", ""}, {"", "", ""}},
      {"blanks kept", {" w ", "1234 ", "T 1"}, {" w ", "1234 ", "T 1"}},
  };
  for (const ArgsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = positional_arguments(c.args);
    for (size_t i = 0; i < got.size(); ++i) {
      if (i < c.expected.size()) {
        // A failure ends the whole test here, so text() is read only from a slot that holds text.
        ASSERT_TRUE(got[i].is_text());
        EXPECT_EQ(got[i].text(), c.expected[i]);
      } else {
        // For "missing tag" two texts are expected, so a slot at index 2 must be absent; an empty
        // text there would fail.
        EXPECT_TRUE(got[i].is_absent()) << "argument " << i;
      }
    }
  }
}

}  // namespace
}  // namespace vx
