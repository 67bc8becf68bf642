// Where vorlix-pictures --html may write: a new folder, an empty one, or a gallery it marked as
// its own on an earlier run; never into a folder of someone else's files.
#include <set>

#include "pictures_fixture.h"

namespace vx::testing {
namespace {

namespace fs = std::filesystem;

class GalleryFolderTest : public PicturesTest {
 protected:
  void two_suppliers() {
    table(merch_table({
        {"1800001", "Bench", "1.00", "0", "T", "", "GB-1", "8001"},
        {"1800002", "Chair", "1.00", "0", "T", "", "CH-1", "8002"},
    }));
    picture_files({"8001/GB-1.jpg", "8002/CH-1.jpg"});
  }
};

TEST_F(GalleryFolderTest, AFolderOfSomeoneElsesFilesIsRefusedWithNothingWritten) {
  two_suppliers();
  const fs::path site = root_.path() / "site";
  // A file of the gallery's names among them: it is someone else's all the same.
  for (const std::vector<std::string>& files : {std::vector<std::string>{"notes.txt"},
                                                {"index.html"},
                                                {"supplier-8001.html"},
                                                {".hidden"}}) {
    SCOPED_TRACE(files[0]);
    fs::remove_all(site);
    for (const std::string& f : files) write_file(site / f, "a user's " + f);
    const auto before = tree_snapshot(site);
    const ProgramRun run = pictures({"--html", site.string(), db().string()});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, "vorlix-pictures: " + site.string() +
                           ": holds files and is no gallery of vorlix-pictures: nothing was "
                           "written (give a new or empty folder)\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(tree_snapshot(site), before);
  }
}

// A mark that is not a plain file of ours (a link to one elsewhere, a folder of that name) makes
// no folder a gallery: refused, nothing written, and nothing written where the link leads.
TEST_F(GalleryFolderTest, AMarkThatIsNoPlainFileIsRefused) {
  two_suppliers();
  const fs::path site = root_.path() / "site";
  const fs::path elsewhere = root_.path() / "elsewhere";
  write_file(elsewhere / ".vorlix-gallery", "a gallery's mark");
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link" : "a folder");
    fs::remove_all(site);
    fs::create_directories(site);
    write_file(site / "notes.txt", "a user's notes");
    if (link) {
      fs::create_symlink(elsewhere / ".vorlix-gallery", site / ".vorlix-gallery");
    } else {
      fs::create_directory(site / ".vorlix-gallery");
    }
    const auto before = tree_snapshot(site);
    const auto there = tree_snapshot(elsewhere);
    const ProgramRun run = pictures({"--html", site.string(), db().string()});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_THAT(run.err,
                ::testing::StartsWith("vorlix-pictures: " + (site / ".vorlix-gallery").string() +
                                      ": cannot be opened ("));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(tree_snapshot(site), before);
    EXPECT_EQ(tree_snapshot(elsewhere), there);
  }
}

// The names of a snapshot below `folder` ("" for the top), each with what is below it.
std::set<std::string> names_in(const std::map<std::string, std::string>& snapshot,
                               const std::string& folder) {
  std::set<std::string> names;
  for (const auto& [path, bytes] : snapshot) {
    if (!path.starts_with(folder)) continue;
    const std::string rest = path.substr(folder.size());
    names.insert(rest.substr(0, rest.find('/')));
  }
  return names;
}

TEST_F(GalleryFolderTest, ItsOwnGalleryIsRemadeAndItsStalePagesGo) {
  two_suppliers();
  const fs::path site = root_.path() / "site";
  fs::create_directory(site);  // empty: taken and marked
  ProgramRun run = pictures({"--html", site.string(), db().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, (site / "index.html").string() + "\n");
  const auto first = tree_snapshot(site);
  EXPECT_EQ(names_in(first, ""),
            (std::set<std::string>{".vorlix-gallery", "index.html", "search", "supplier-8001.html",
                                   "supplier-8002.html", "thumbs", "to-photograph.html"}));
  EXPECT_EQ(names_in(first, "search/"), (std::set<std::string>{"1.js"}));
  EXPECT_EQ(names_in(first, "thumbs/"), (std::set<std::string>{"8001", "8002"}));
  EXPECT_EQ(names_in(first, "thumbs/8001/").size(), 1u);

  // Supplier 8002 gone from the table: its page goes, a user's file beside the pages stays.
  table(merch_table({{"1800001", "Bench", "1.00", "0", "T", "", "GB-1", "8001"}}));
  fs::remove_all(db() / "images" / "ssr" / "8002");
  write_file(site / "notes.txt", "mine");
  run = pictures({"--html", site.string(), db().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto second = tree_snapshot(site);
  EXPECT_FALSE(second.contains("supplier-8002.html"));
  EXPECT_EQ(second.at("notes.txt"), "mine");
  EXPECT_EQ(second.at("supplier-8001.html"), first.at("supplier-8001.html"));
  EXPECT_NE(second.at("index.html"), first.at("index.html"));
  // No part left behind; supplier 8002's thumbnails gone with its folder, 8001's kept.
  EXPECT_EQ(names_in(second, ""),
            (std::set<std::string>{".vorlix-gallery", "index.html", "notes.txt", "search",
                                   "supplier-8001.html", "thumbs", "to-photograph.html"}));
  EXPECT_EQ(names_in(second, "search/"), (std::set<std::string>{"1.js"}));
  EXPECT_EQ(names_in(second, "thumbs/"), (std::set<std::string>{"8001"}));
  EXPECT_EQ(names_in(second, "thumbs/8001/"), names_in(first, "thumbs/8001/"));
}

// A link where the gallery's folder is made, or a page of it is, is never written through.
TEST_F(GalleryFolderTest, APageThatIsALinkIsReplacedNotWrittenThrough) {
  two_suppliers();
  const fs::path site = root_.path() / "site";
  ASSERT_EQ(pictures({"--html", site.string(), db().string()}).exit_code, 0);
  const fs::path elsewhere = root_.path() / "elsewhere.html";
  write_file(elsewhere, "not the gallery's");
  fs::remove(site / "supplier-8001.html");
  fs::create_symlink(elsewhere, site / "supplier-8001.html");
  const ProgramRun run = pictures({"--html", site.string(), db().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(read_file(elsewhere), "not the gallery's");
  EXPECT_FALSE(fs::is_symlink(site / "supplier-8001.html"));
  EXPECT_NE(read_file(site / "supplier-8001.html").find("GB-1"), std::string::npos);
}

}  // namespace
}  // namespace vx::testing
