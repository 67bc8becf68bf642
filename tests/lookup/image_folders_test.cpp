#include "lookup/image_folders.h"

#include <gtest/gtest.h>

#include "runtime/files.h"
#include "test_support.h"

namespace vx {
namespace {

TEST(ImageFolders, TestFormAndCreationForm) {
  EXPECT_EQ(test_form({"C", "Shop\\Data"}, "ssr\\1234"), "C:\\Shop\\Data\\images\\ssr\\1234");
  EXPECT_EQ(test_form({"C", ""}, "ssr\\1234"), "C:\\\\images\\ssr\\1234");
  EXPECT_EQ(test_form({"", "srv\\db"}, "12"), "\\srv\\db\\images\\12");
  EXPECT_EQ(test_form({"", ""}, "12"), "\\images\\12");
  EXPECT_EQ(creation_form("cust\\10001"), "images\\cust\\10001");
}

// Both forms must name one folder while the database path is the current directory.
TEST(ImageFolders, BothFormsNameTheSameFolderAtTheDatabasePath) {
  testing::TempDir dir;
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const DatabasePath db{CURDRIVE(), CURDIR()};
  EXPECT_FALSE(folder_exists(test_form(db, "ssr\\1234")));
  std::filesystem::create_directories("images/ssr/1234");
  EXPECT_TRUE(folder_exists(test_form(db, "ssr\\1234")));
  EXPECT_TRUE(folder_exists(creation_form("ssr\\1234")));
  std::filesystem::current_path(saved);
}

TEST(ImageFolders, RootTestFormNamesTheRootsImagesFolder) {
  // The test form built at the file-system root reaches /images, as "images" does from "/".
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path("/");
  const DatabasePath db{CURDRIVE(), CURDIR()};
  EXPECT_EQ(db.directory, "");
  EXPECT_EQ(folder_exists(test_form(db, "")), folder_exists(creation_form("")));
  EXPECT_EQ(test_form(db, "ssr\\1234"), "\\images\\ssr\\1234");
  std::filesystem::current_path(saved);
}

}  // namespace
}  // namespace vx
