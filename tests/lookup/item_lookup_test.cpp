#include "lookup/item_lookup.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(CleanStockReference, NamesThePictureFile) {
  const struct {
    std::string supstkref;
    std::string expected;
  } cases[] = {
      {"AB 12&C(L)/X\\Y      ", "AB12+C"},
      {"AB\\12/3", "AB"},
      {"/AB12", ""},
      {"          ", ""},
      {"A(l)B", "A(l)B"},  // the lower-case letter is another text
      {"((L)L)", "(L)"},   // a "(L)" formed by the removal stays
      {"A&&B", "A++B"},
      {"X\\Y/Z", "X"},        // before the "/" first, then before the "\"
      {"AB12\t ", "AB12\t"},  // a tab is no blank
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clean_stock_reference(c.supstkref), c.expected) << c.supstkref;
  }
}

}  // namespace
}  // namespace vx
