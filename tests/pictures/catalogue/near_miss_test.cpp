// The names a fix may build, and the name a near miss's file takes.
#include "pictures/catalogue/near_miss.h"

#include <gtest/gtest.h>

namespace vx::pictures {
namespace {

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
      // On the edge of the system's list, which has shifted between versions: a device.
      {"COM0.jpg", false},
      {"CONIN$", false},
      {"lpt\xB9.jpg", false},  // Windows-1252's small one
      {"COM10.jpg", true},
      {"CONSOLE.jpg", true},
      {"NULL", true},
      {"xNUL.jpg", true},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_name(c.name), c.plain) << c.name;
}

TEST(Fixes, FixedName) {
  using imaging::Format;
  const PictureNames names = picture_names("Ab12");
  const struct {
    NearMiss kind;
    const char* file;
    Format content;
    const char* fixed;  // "" when left
    bool convert = false;
  } cases[] = {
      {NearMiss::kLetterCase, "aB12.jpg", Format::kJpeg, "Ab12.jpg"},
      {NearMiss::kLetterCase, "aB12.png", Format::kPng, "Ab12.png"},
      {NearMiss::kExtension, "Ab12.jpeg", Format::kJpeg, "Ab12.jpg"},
      {NearMiss::kExtension, "AB12.JPEG", Format::kJpeg, "Ab12.jpg"},
      {NearMiss::kExtension, "ab12.PNG", Format::kPng, "Ab12.png"},
      {NearMiss::kDoubledExtension, "AB12.jpg.jpg", Format::kJpeg, "AB12.jpg"},  // the inner name
      {NearMiss::kDoubledExtension, "aB12.png.jpeg", Format::kPng, "Ab12.png"},
      {NearMiss::kBlanks, "AB12.jpg ", Format::kJpeg, "AB12.jpg"},
      {NearMiss::kBlanks, " aB12.JPEG", Format::kJpeg, "Ab12.jpg"},
      {NearMiss::kOtherSupplier, "ab12.jpg", Format::kJpeg, "ab12.jpg"},
      {NearMiss::kOtherSupplier, "aB12.JPG", Format::kJpeg, "Ab12.jpg"},
      // The extension follows the content, not the name.
      {NearMiss::kDoubledExtension, "AB12.jpg.png", Format::kPng, "Ab12.png"},
      {NearMiss::kDoubledExtension, "aB12.png.jpeg", Format::kJpeg, "Ab12.jpg"},
      {NearMiss::kBlanks, "ab12.jpg ", Format::kPng, "Ab12.png"},
      {NearMiss::kExtension, "Ab12.jpeg", Format::kPng, "Ab12.png"},
      {NearMiss::kExtension, "Ab12.gif", Format::kJpeg, "Ab12.jpg"},
      {NearMiss::kOtherSupplier, "ab12.png", Format::kJpeg, "Ab12.jpg"},
      // Other picture formats are converted to a PNG of the reference.
      {NearMiss::kExtension, "Ab12.gif", Format::kGif, "Ab12.png", true},
      {NearMiss::kExtension, "AB12.BMP", Format::kBmp, "Ab12.png", true},
      {NearMiss::kExtension, "ab12.webp", Format::kWebp, "Ab12.png", true},
      {NearMiss::kExtension, "Ab12.tif", Format::kTiff, "Ab12.png", true},
      {NearMiss::kLetterCase, "ab12.jpg", Format::kGif, "Ab12.png", true},
      {NearMiss::kOtherSupplier, "Ab12.gif", Format::kGif, "Ab12.png", true},
      // No picture in it: nothing to name.
      {NearMiss::kExtension, "Ab12.jpeg", Format::kEmpty, ""},
      {NearMiss::kBlanks, "Ab12.jpg ", Format::kUnknown, ""},
      {NearMiss::kHidden, ".Ab12.jpg", Format::kJpeg, ""},
      {NearMiss::kFolder, "Ab12.jpg", Format::kUnknown, ""},
      {NearMiss::kNotPlainFile, "Ab12.jpg", Format::kUnknown, ""},
  };
  for (const auto& c : cases) {
    std::string why;
    char convert = 0;
    EXPECT_EQ(fixed_name(c.kind, c.file, c.content, names, &why, &convert), c.fixed)
        << c.file << " holding " << imaging::format_name(c.content);
    EXPECT_EQ(why.empty(), *c.fixed != '\0') << c.file << ": " << why;
    EXPECT_EQ(convert != 0, c.convert) << c.file;
  }
}

}  // namespace
}  // namespace vx::pictures
