#include "codes/putisraw.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(Putisraw, RecognisesOneLetterAndFourDigitsWithTheirMarkers) {
  const struct {
    std::string code;
    bool raw;
  } cases[] = {
      {"A1234", true},
      {"a0001", true},
      {"Z9000", true},
      {"A0000", false},  // all four digits zero
      {"A1234*", true},
      {"A1234/", true},
      {"A1234\\", true},
      {"A1234   ", true},  // trailing blanks go first
      {"A1234/  ", true},
      {"*A1234", true},
      {"*A1234*", true},   // the trailing marker goes first, then the leading one
      {"A1234**", false},  // only one trailing marker goes
      {"A1234 *", false},  // the blank before the marker stays
      {"**A1234", false},
      {" A1234", false},
      {"A12345", false},
      {"A123", false},
      {"AB234", false},
      {"1A234", false},
      {"A12 4", false},
      {"*A123*", false},  // five characters left, beginning with "*"
      {"", false},
      {"*", false},
      {"\xC9"
       "1234",
       false},             // a byte above 127 is no letter
      {"A1234\t", false},  // a tab is not trimmed
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PUTISRAW(c.code), c.raw) << "code: [" << c.code << "]";
  }
}

}  // namespace
}  // namespace vx
