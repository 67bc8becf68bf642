// A file made under a temporary name and renamed into place: its name is never half written, a
// failure leaves no temporary behind, and only our own temporary names count as leftovers.
#include "report/part_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace vx::report {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(PartFile, NamesAndTheLeftoverRule) {
  EXPECT_EQ(part_name("index.html", ""), "~index.html.vorlix-part");
  EXPECT_EQ(part_name("A.jpg", "0f3a"), "~A.jpg.0f3a.vorlix-part");
  const struct {
    const char* name;
    bool ours;
  } kCases[] = {
      {"~A.jpg.0f3a.vorlix-part", true},
      {"~A.jpg.0f3a.vorlix-copy", true},  // a fix's copy, as earlier versions named it
      {"~index.html.vorlix-page", true},  // a gallery page, likewise
      {"A.jpg.vorlix-part", false},       // no "~" first
      {"~A.jpg", false},                  // no end of ours
      {"~A.jpg.vorlix-part.jpg", false},  // a picture someone named so
      {"~.vorlix-parts", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(is_part_name(c.name), c.ours) << c.name;
}

class PartFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int os_error = 0;
    folder_ = platform::FolderHandle::open(dir_.path().string(), &os_error);
    ASSERT_TRUE(folder_.is_open()) << os_error;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir_.path())) {
      found.push_back(e.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  TempDir dir_;
  platform::FolderHandle folder_;
};

TEST_F(PartFileTest, PlacedWholeUnderItsName) {
  int os_error = 0;
  PartFile file = PartFile::begin(folder_, "page.html", "", Leftover::kRefuse, &os_error);
  ASSERT_TRUE(file.is_open()) << os_error;
  ASSERT_TRUE(file.write("<p>one", &os_error));
  EXPECT_EQ(names(), std::vector<std::string>{"~page.html.vorlix-part"});
  ASSERT_TRUE(file.write(" two</p>", &os_error));
  PartFile::Failed failed = PartFile::Failed::kNone;
  ASSERT_TRUE(file.place(Placing::kNoReplace, true, &os_error, &failed)) << os_error;
  EXPECT_EQ(names(), std::vector<std::string>{"page.html"});
  EXPECT_EQ(read_file(dir_.path() / "page.html"), "<p>one two</p>");
}

// Without replacing, another file of the name stays as it is and the temporary goes; replacing
// our own, the new bytes take its place.
TEST_F(PartFileTest, NoReplaceKeepsTheFileThereAndReplaceOwnTakesItsPlace) {
  write_file(dir_.path() / "A.jpg", "theirs");
  int os_error = 0;
  PartFile::Failed failed = PartFile::Failed::kNone;
  PartFile file = PartFile::begin(folder_, "A.jpg", "1", Leftover::kRefuse, &os_error);
  ASSERT_TRUE(file.write("ours", &os_error));
  EXPECT_FALSE(file.place(Placing::kNoReplace, false, &os_error, &failed));
  EXPECT_EQ(failed, PartFile::Failed::kPlace);
  EXPECT_EQ(os_error, platform::kFileExists);
  EXPECT_EQ(names(), std::vector<std::string>{"A.jpg"});
  EXPECT_EQ(read_file(dir_.path() / "A.jpg"), "theirs");

  file = PartFile::begin(folder_, "A.jpg", "1", Leftover::kRefuse, &os_error);
  ASSERT_TRUE(file.write("ours", &os_error));
  ASSERT_TRUE(file.place(Placing::kReplaceOwn, false, &os_error, &failed));
  EXPECT_EQ(read_file(dir_.path() / "A.jpg"), "ours");
}

// A temporary left by a run that stopped is removed where the folder is ours, and refused where
// it is not; a file dropped, or let go unplaced, leaves nothing behind.
TEST_F(PartFileTest, LeftoversAndDrops) {
  write_file(dir_.path() / "~A.jpg.7.vorlix-part", "left");
  int os_error = 0;
  PartFile refused = PartFile::begin(folder_, "A.jpg", "7", Leftover::kRefuse, &os_error);
  EXPECT_FALSE(refused.is_open());
  EXPECT_EQ(os_error, platform::kFileExists);
  EXPECT_EQ(read_file(dir_.path() / "~A.jpg.7.vorlix-part"), "left");
  {
    PartFile taken = PartFile::begin(folder_, "A.jpg", "7", Leftover::kRemove, &os_error);
    ASSERT_TRUE(taken.is_open()) << os_error;
    ASSERT_TRUE(taken.write("new", &os_error));
  }
  EXPECT_TRUE(names().empty());
}

}  // namespace
}  // namespace vx::report
