#include "lookup/image_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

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

// At the file-system root the test form reaches the root's own images folder, as "images" does
// from "/": a folder made there is found, and its neighbour that was not made is not. The root's
// folders are made only for the test, and only those it made are removed.
TEST(ImageFolders, RootTestFormFindsAFolderOfTheRootsImagesFolder) {
  namespace fs = std::filesystem;
  std::error_code made;
  const bool made_images = fs::create_directory("/images", made);
  if (made) GTEST_SKIP() << "the root's images folder cannot be made here: " << made.message();
  const bool made_ssr = fs::create_directory("/images/ssr", made);
  const std::string name = "vx-test-" + std::to_string(std::random_device()());
  if (!made) fs::create_directory("/images/ssr/" + name, made);
  if (!made) {
    const auto saved = fs::current_path();
    fs::current_path("/");
    const DatabasePath db{CURDRIVE(), CURDIR()};
    EXPECT_EQ(db.directory, "");
    EXPECT_EQ(test_form(db, "ssr\\" + name), "\\images\\ssr\\" + name);
    EXPECT_TRUE(folder_exists(test_form(db, "ssr\\" + name)));
    EXPECT_FALSE(folder_exists(test_form(db, "ssr\\" + name + "-not-made")));
    fs::current_path(saved);
  }
  std::error_code ignored;
  fs::remove("/images/ssr/" + name, ignored);
  if (made_ssr) fs::remove("/images/ssr", ignored);
  if (made_images) fs::remove("/images", ignored);
  if (made)
    GTEST_SKIP() << "a folder in the root's images folder cannot be made: " << made.message();
}

}  // namespace
}  // namespace vx
