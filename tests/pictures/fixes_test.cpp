// The names a fix may build, and the name a near miss's file takes.
#include "pictures/fixes.h"

#include <gtest/gtest.h>

namespace vx::pictures {
namespace {

// The rows pin both sides of each rule. A space or dot is refused only at the end, so " a.jpg" and
// "a\x20.jpg" pass while "a.jpg " fails. Device names match in either case and only as a whole:
// "PRN .jpg" fails despite the blank before its dot, yet "COM10.jpg" and "xNUL.jpg" pass.
TEST(Fixes, PlainNames) {
  const struct {
    std::string name;
    bool plain;
  } cases[] = {
      {"AB12.jpg", true},
      {"2001", true},
      {"-5", true},
      {"caf\xE9.jpg", true},
      {"", false},
      {".", false},
      {"..", false},
      {"...jpg", true},
      {"a/b.jpg", false},
      {"a\\b.jpg", false},
      {"C:x.jpg", false},
      {"****", false},
      {"a?.jpg", false},
      {"a\".jpg", false},
      {"a<b", false},
      {"a|b", false},
      {"a.jpg ", false},
      {"a.jpg.", false},
      {" a.jpg", true},
      {"a\x1F.jpg", false},
      {"a\x7F.jpg", false},
      {"a\x20.jpg", true},
      // Windows opens a device for these, whatever follows the first dot.
      {"CON", false},
      {"nul.jpg", false},
      {"Aux.tar.gz", false},
      {"PRN .jpg", false},
      {"COM1.jpg", false},
      {"lpt9", false},
      {"COM0.jpg", true},
      {"COM10.jpg", true},
      {"CONSOLE.jpg", true},
      {"NULL", true},
      {"xNUL.jpg", true},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_name(c.name), c.plain) << c.name;
}

// A name already among the item's spellings is kept, so "AB12.jpg.jpg" only loses its second
// ending. Otherwise the stem takes the reference's own case and .jpeg becomes .jpg: " aB12.JPEG"
// gives "Ab12.jpg".
TEST(Fixes, FixedName) {
  const PictureNames names = picture_names("Ab12");
  const struct {
    NearMiss kind;
    const char* file;
    const char* fixed;  // "" when left
  } cases[] = {
      {NearMiss::kLetterCase, "aB12.jpg", "Ab12.jpg"},
      {NearMiss::kLetterCase, "aB12.png", "Ab12.png"},
      {NearMiss::kExtension, "Ab12.jpeg", "Ab12.jpg"},
      {NearMiss::kExtension, "AB12.JPEG", "Ab12.jpg"},
      {NearMiss::kExtension, "ab12.PNG", "Ab12.png"},
      {NearMiss::kExtension, "Ab12.gif", ""},
      {NearMiss::kExtension, "Ab12.webp", ""},
      {NearMiss::kDoubledExtension, "AB12.jpg.jpg", "AB12.jpg"},  // the inner name is one
      {NearMiss::kDoubledExtension, "aB12.png.jpeg", "Ab12.png"},
      {NearMiss::kBlanks, "AB12.jpg ", "AB12.jpg"},
      {NearMiss::kBlanks, " aB12.JPEG", "Ab12.jpg"},
      {NearMiss::kOtherSupplier, "ab12.jpg", "ab12.jpg"},
      {NearMiss::kOtherSupplier, "aB12.JPG", "Ab12.jpg"},
      {NearMiss::kHidden, ".Ab12.jpg", ""},
      {NearMiss::kFolder, "Ab12.jpg", ""},
      {NearMiss::kNotPlainFile, "Ab12.jpg", ""},
  };
  for (const auto& c : cases) {
    // Declared afresh for each row, so a reason left by an earlier one cannot satisfy the check
    // below.
    std::string why;
    EXPECT_EQ(fixed_name(c.kind, c.file, names, &why), c.fixed) << c.file;
    // Holds both ways: a fixed name comes with no reason, and an empty one must give its reason.
    EXPECT_EQ(why.empty(), *c.fixed != '\0') << c.file << ": " << why;
  }
}

}  // namespace
}  // namespace vx::pictures
