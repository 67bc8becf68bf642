// A value kept by supplier folder name: number texts in their table, every other name in the map,
// and no two names meeting ("12" and "0012" are two folders).
#include "pictures/catalogue/by_folder.h"

#include <gtest/gtest.h>

namespace vx::pictures {
namespace {

TEST(ByFolder, EachNameKeepsItsOwnValue) {
  const char* const kNames[] = {"9999", "-999", "12",        "0012", "-0",
                                "0",    "12 ",  "Widget Co", "****", ""};
  ByFolder<int> kept;
  for (const char* name : kNames) EXPECT_EQ(kept.find(name), nullptr) << name;
  int value = 0;
  for (const char* name : kNames) kept.keep(name, ++value);
  value = 0;
  for (const char* name : kNames) {
    ASSERT_NE(kept.find(name), nullptr) << name;
    EXPECT_EQ(*kept.find(name), ++value) << name;
  }
  // Kept again, the value is the new one; the others stay.
  kept.keep("12", 100);
  kept.keep("Widget Co", 200);
  EXPECT_EQ(*kept.find("12"), 100);
  EXPECT_EQ(*kept.find("0012"), 4);
  EXPECT_EQ(*kept.find("Widget Co"), 200);
  EXPECT_EQ(kept.find("13"), nullptr);
}

// A value that says "none" (a folder found not to be listable) is kept, and told apart from a
// name not looked at yet.
TEST(ByFolder, ANullValueIsKeptAsSuch) {
  ByFolder<const int*> kept;
  kept.keep("1234", nullptr);
  kept.keep("Widget Co", nullptr);
  ASSERT_NE(kept.find("1234"), nullptr);
  EXPECT_EQ(*kept.find("1234"), nullptr);
  ASSERT_NE(kept.find("Widget Co"), nullptr);
  EXPECT_EQ(kept.find("1235"), nullptr);
}

}  // namespace
}  // namespace vx::pictures
