#include "picture_rule/picture_rule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace vx {
namespace {

TEST(PictureRule, SupplierFolderText) {
  const struct {
    Value supplier;
    std::string text;
  } cases[] = {
      {1234, "1234"}, {999, "999"},    {0, "0"},       {-5, "-5"},
      {9999, "9999"}, {10000, "****"}, {-999, "-999"}, {-1000, "****"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(supplier_folder_text(c.supplier), c.text) << c.text;
  }
  EXPECT_EQ(supplier_picture_folder("1234"), "images\\ssr\\1234\\");
}

// A blank cleaned reference looks for no picture; blank is the runtime's blank (tabs and line
// breaks too).
TEST(PictureRule, LooksForPictureUnlessBlank) {
  const struct {
    const char* reference;
    bool looks;
  } cases[] = {{"", false}, {"\t", false}, {"\r\n", false}, {"A", true}, {"\t0", true}};
  for (const auto& c : cases) EXPECT_EQ(looks_for_picture(c.reference), c.looks) << c.reference;
  EXPECT_EQ(resolve_picture(Number(1), "\t"), "");
}

TEST(PictureRule, NamesInTheOrderTried) {
  EXPECT_EQ(picture_names("Ab-1"),
            (PictureNames{"Ab-1.jpg", "ab-1.jpg", "AB-1.jpg", "Ab-1.png", "ab-1.png", "AB-1.png"}));
}

// Which of the six names is the picture, given which of them pass the file test, and which names
// are put to the test.
TEST(PictureRule, ChoosePicture) {
  const struct {
    std::set<int> passing;
    int chosen;
    std::vector<int> tested;
  } cases[] = {
      {{}, -1, {0, 1, 2, 3, 4, 5}}, {{0}, 0, {0, 3, 4, 5}},       {{1, 2}, 1, {0, 1, 3, 4, 5}},
      {{2}, 2, {0, 1, 2, 3, 4, 5}}, {{0, 3}, 3, {0, 3}},  // a ".png" before a ".jpg"
      {{1, 5}, 5, {0, 1, 3, 4, 5}}, {{4, 5}, 4, {0, 1, 2, 3, 4}},
  };
  const PictureNames names = picture_names("Ab");
  for (const auto& c : cases) {
    std::vector<int> tested;
    const int chosen = choose_picture(names, [&](const std::string& name) {
      const int k = static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
      tested.push_back(k);
      return c.passing.count(k) > 0;
    });
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(tested, c.tested);
  }
}

// A name spelt as one tested before is not tested again: its answer is known.
TEST(PictureRule, ChoosePictureTestsEachSpellingOnce) {
  const struct {
    const char* reference;
    std::vector<std::string> tested;
  } cases[] = {
      {"AB-1", {"AB-1.jpg", "ab-1.jpg", "AB-1.png", "ab-1.png"}},
      {"ab-1", {"ab-1.jpg", "AB-1.jpg", "ab-1.png", "AB-1.png"}},
      {"12-3", {"12-3.jpg", "12-3.png"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> tested;
    EXPECT_EQ(choose_picture(picture_names(c.reference),
                             [&](const std::string& name) {
                               tested.push_back(name);
                               return false;
                             }),
              -1);
    EXPECT_EQ(tested, c.tested) << c.reference;
  }
}

}  // namespace
}  // namespace vx
