/*
 * Runs TITLEPUT over a table of names and compares each result exactly, blanks and tabs included.
 */
#include "party/titleput.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

// The first comma alone divides the name: "Surname, Given, Jr" gives "Given, Jr Surname". With
// only blanks after it, the comma stays and nothing is turned round.
TEST(Titleput, BringsNamesIntoReadingOrder) {
  const struct {
    std::string name;
    std::string expected;
  } cases[] = {
      {"Widget Company, The           ", "The Widget Company"},
      {"Surname,Given", "Given Surname"},
      {"Surname , Given", "Given Surname"},
      {"  Surname, Given", "Given Surname"},
      {"Surname, Given, Jr", "Given, Jr Surname"},
      {"Surname,", "Surname,"},
      {"Surname,    ", "Surname,"},
      {", Given", "Given"},
      {"No Comma Ltd    ", "No Comma Ltd"},
      {"      ", ""},
      {"", ""},
      {"Name,\tGiven\t ", "Given\t Name"},  // leading white space goes, trailing tab stays
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TITLEPUT(c.name), c.expected) << "name: " << c.name;
  }
}

}  // namespace
}  // namespace vx
