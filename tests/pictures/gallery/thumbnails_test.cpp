// The gallery's thumbnails: made through the imaging seam, kept between runs and made again after
// a change, never a machine's failure kept as a verdict, names that never meet, a thumbnail folder
// that is its own, and the temporary files a stopped run left removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "gallery_fixture.h"
#include "pictures/gallery/thumbnails.h"
#include "report/files.h"

namespace vx::pictures {
namespace {

namespace fs = std::filesystem;
using testing::jpeg;
using testing::png;
using testing::read_file;
using testing::write_file;

TEST_F(GalleryTest, ThumbnailsAreKeptBetweenRunsAndMadeAgainAfterAChange) {
  picture("1234/A.jpg", jpeg("a"));
  picture("1234/B.jpg", jpeg("b"));
  picture("1234/gone.jpg", jpeg("gone"));
  picture("1234/broken.jpg", jpeg("BAD:stripes"));
  picture("5678/C.jpg", jpeg("c"));
  const std::vector<Item> items = {found("1234", "A", "A.jpg"), found("1234", "B", "B.jpg"),
                                   found("1234", "K", "broken.jpg"), found("5678", "C", "C.jpg")};
  Unused unused;
  unused.pictures = {ssr_path("1234", "gone.jpg")};
  ASSERT_EQ(run(items, unused), "");
  EXPECT_EQ(codec_.calls(), 5);
  const std::set<std::string> first = thumbnail_files();
  ASSERT_EQ(first.size(), 5u);
  const std::string first_page = page("supplier-1234.html");

  // Nothing changed: nothing decoded, a picture that cannot be shown neither, the same pages.
  codec_.thumbnails = 0;
  ASSERT_EQ(run(items, unused), "");
  EXPECT_EQ(codec_.calls(), 0);
  EXPECT_EQ(thumbnail_files(), first);
  EXPECT_EQ(page("supplier-1234.html"), first_page);

  // A's time changed (its bytes not), B's size: each made again, and only they; the picture no
  // longer shown loses its thumbnail, and a folder no longer shown its folder.
  const auto time = fs::last_write_time(ssr() / "1234" / "A.jpg");
  fs::last_write_time(ssr() / "1234" / "A.jpg", time - std::chrono::seconds(60));
  picture("1234/B.jpg", jpeg("bigger b"));
  ASSERT_EQ(run({items[0], items[1], items[2]}), "");
  EXPECT_EQ(codec_.thumbnails, 2);
  const std::set<std::string> now = thumbnail_files();
  EXPECT_EQ(now.size(), 3u);
  std::vector<std::string> kept;
  std::set_intersection(now.begin(), now.end(), first.begin(), first.end(),
                        std::back_inserter(kept));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].ends_with("broken.jpg.txt")) << kept[0];
  EXPECT_FALSE(fs::exists(site() / "thumbs" / "5678"));
}

// No memory for a picture is a failure of this machine, not of the picture: the run says so,
// keeps no verdict beside the thumbnails, and the next run decodes the picture again.
TEST_F(GalleryTest, AMachineFailureIsNotKeptAsAVerdict) {
  picture("1234/A.jpg", jpeg("a"));
  const std::vector<Item> items = {found("1234", "A", "A.jpg")};
  codec_.out_of_memory = true;
  EXPECT_EQ(run(items), "images\\ssr\\1234\\A.jpg: not decoded here: out of memory");
  EXPECT_EQ(codec_.thumbnails, 1);
  for (const std::string& file : thumbnail_files()) {
    EXPECT_FALSE(file.ends_with(".txt")) << file;
  }
  codec_.out_of_memory = false;
  ASSERT_EQ(run(items), "");
  EXPECT_EQ(codec_.thumbnails, 2);
  EXPECT_NE(page("supplier-1234.html").find("<img"), std::string::npos);
}

// A picture whose bytes changed at the same size, its modification time set back as it was, is
// made again: a thumbnail (or why there is none) of the bytes before is not taken for it.
TEST_F(GalleryTest, APictureChangedUnderItsOldTimeIsMadeAgain) {
  const struct {
    const char* name;
    std::string before, after;
    bool shown_after;
  } cases[] = {
      {"picture to picture", jpeg("black"), jpeg("white"), true},
      {"picture to none", jpeg("black"), std::string(jpeg("black").size(), 'x'), false},
      {"none to picture", std::string(jpeg("white").size(), 'x'), jpeg("white"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.before.size(), c.after.size());
    picture("1234/A.jpg", c.before);
    const std::vector<Item> items = {found("1234", "A", "A.jpg")};
    ASSERT_EQ(run(items), "");
    const fs::path file = ssr() / "1234" / "A.jpg";
    const auto time = fs::last_write_time(file);
    picture("1234/A.jpg", c.after);
    fs::last_write_time(file, time);
    codec_.thumbnails = 0;
    ASSERT_EQ(run(items), "");
    EXPECT_EQ(codec_.thumbnails, c.shown_after ? 1 : 0);
    const std::string html = page("supplier-1234.html");
    EXPECT_EQ(html.find("<h2>Pictures</h2>\n<div") != std::string::npos, c.shown_after) << html;
  }
}

// Thumbnails of names that differ only in letter case, or hold a "\" (a byte of a POSIX name),
// never meet, even in an output folder that ignores letter case.
TEST_F(GalleryTest, ThumbnailNamesNeverMeet) {
  const std::vector<std::string> names = {"AB.jpg",
                                          "ab.jpg",
                                          "a\\b.jpg",
                                          "a_5Cb.jpg",
                                          std::string(300, 'x') + ".jpg",
                                          std::string(300, 'x') + "y.jpg"};
  std::set<std::string> keys;
  for (const std::string& name : names) {
    std::string key = thumbnail_key(name, {platform::EntryKind::kPlainFile, {}, 10, 20, 30});
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    keys.insert(key);
    EXPECT_LE(
        thumbnail_key(name, {platform::EntryKind::kPlainFile, {}, UINT64_MAX, INT64_MIN, INT64_MIN})
                .size() +
            4,
        255u)
        << name;
  }
  EXPECT_EQ(keys.size(), names.size());

  std::vector<Item> items;
  for (const std::string name : {"AB.jpg", "ab.jpg", "a\\b.jpg"}) {
    picture("1234/" + name, jpeg(name));
    items.push_back(found("1234", name, name));
  }
  ASSERT_EQ(run(items), "");
  EXPECT_EQ(thumbnail_files().size(), 3u);
  for (const std::string& src : all(page("supplier-1234.html"), R"re(<img src="([^"]+)")re")) {
    EXPECT_TRUE(read_file(site() / src).starts_with("thumbnail of ")) << src;
  }
}

// The thumbnails' folder is the gallery's own: a link in its place is refused, not followed.
TEST_F(GalleryTest, AThumbnailFolderThatIsALinkIsRefused) {
  picture("1234/A.jpg", jpeg("a"));
  ASSERT_EQ(run({found("1234", "A", "A.jpg")}), "");
  fs::remove_all(site() / "thumbs");
  fs::create_directories(dir_ / "elsewhere");
  fs::create_directory_symlink(dir_ / "elsewhere", site() / "thumbs");
  const std::string failure = run({found("1234", "A", "A.jpg")});
  EXPECT_NE(failure.find("thumbs: cannot be made (a link"), std::string::npos) << failure;
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
}

// A thumbnail written by a run that stopped is left under its temporary name, of this version
// ("~<file>.<thread>.vorlix-part") or the earlier one ("~<file>.<thread>"): the next run removes
// it. A file of another name that only begins with "~" is not ours, and stays.
TEST_F(GalleryTest, TheThumbnailsAStoppedRunLeftGo) {
  picture("1234/A.jpg", jpeg("a"));
  ASSERT_EQ(run({found("1234", "A", "A.jpg")}), "");
  const fs::path thumbs = site() / "thumbs" / "1234";
  const std::vector<std::string> left = {"~1-2-a.jpg.jpg.0", "~1-2-a.jpg.jpg.12", "~x.7",
                                         "~1-2-a.jpg.jpg.0.vorlix-part", "~1-2-a.jpg.vorlix-part"};
  const std::vector<std::string> kept = {"~notes", "~x.", "~x.1a", "x.7"};
  for (const std::string& name : left) write_file(thumbs / name, "left");
  for (const std::string& name : kept) write_file(thumbs / name, "someone's");
  ASSERT_EQ(run({found("1234", "A", "A.jpg")}), "");
  for (const std::string& name : left) EXPECT_FALSE(fs::exists(thumbs / name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(thumbs / name)) << name;
  EXPECT_EQ(codec_.thumbnails, 1);
}

}  // namespace
}  // namespace vx::pictures
