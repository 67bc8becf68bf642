// The gallery's output folder: which names are its own, a page under its temporary name until it
// is whole, what a stopped run left removed by the next; and a run whose page write fails at any
// point leaves every page of the earlier run whole, and no part of a page behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "counting_codec.h"
#include "pictures/gallery/gallery.h"
#include "pictures/gallery/gallery_folder.h"
#include "platform/platform.h"
#include "test_support.h"

namespace vx::pictures {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

// Makes a gallery of one item per supplier, its description `words`; the failure, if any.
std::string make_gallery(const fs::path& site, const std::vector<std::string>& suppliers,
                         const std::string& words) {
  testing::CountingCodec codec;
  const std::unique_ptr<Sink> sink =
      gallery_report("db", {site.string(), "../db/", "/db", "today"}, codec, nullptr);
  Summary summary;
  uint64_t record = 0;
  for (const std::string& supplier : suppliers) {
    Item item;
    item.table = kTables[0];
    item.record = ++record;
    item.code = "C" + supplier;
    item.description = words;
    item.supplier = supplier;
    item.reference = "R" + supplier;
    item.expected = ssr_path(supplier, "R" + supplier + ".jpg");
    item.outcome = Outcome::kNoFile;
    ++summary.items;
    if (Status taken = sink->item(item); !taken.is_ok()) return taken.why();
  }
  return sink->finish(summary, Unused{}).why();
}

// The pages by name, the search's parts among them ("search/1.js"); other folders as "/".
std::map<std::string, std::string> pages(const fs::path& site) {
  std::map<std::string, std::string> found;
  for (const auto& e : fs::directory_iterator(site)) {
    found[e.path().filename().string()] = e.is_directory() ? "/" : read_file(e.path());
  }
  if (fs::is_directory(site / "search")) {
    for (const auto& e : fs::directory_iterator(site / "search")) {
      found["search/" + e.path().filename().string()] = read_file(e.path());
    }
  }
  return found;
}

TEST(GalleryPages, AFailedWriteLeavesTheEarlierPagesWhole) {
  TempDir dir;
  const fs::path site = dir / "site";
  ASSERT_EQ(make_gallery(site, {"1", "2"}, "first run"), "");
  const auto earlier = pages(site);
  // The mark, the index, two supplier pages, the items to photograph, the thumbnails' folder,
  // and the search's folder with its one part.
  ASSERT_EQ(earlier.size(), 8u);

  // Each write of the second run cut short in turn, after some of its bytes.
  for (int failing = 0;; ++failing) {
    SCOPED_TRACE("write " + std::to_string(failing) + " cut short");
    int writes = 0;
    bool cut = false;
    platform::set_write_fault([&](std::string_view rest) -> std::ptrdiff_t {
      if (writes++ != failing) return static_cast<std::ptrdiff_t>(rest.size());
      cut = true;
      return -1;
    });
    const std::string failure = make_gallery(site, {"1", "2"}, "second run");
    platform::set_write_fault(nullptr);
    if (!cut) {
      EXPECT_EQ(failure, "");
      break;
    }
    EXPECT_NE(failure.find(": cannot be written (a write failed"), std::string::npos) << failure;
    // Each page is the earlier one or the new one, whole; no part of a page is left.
    const auto now = pages(site);
    EXPECT_EQ(now.size(), earlier.size());
    for (const auto& [name, bytes] : now) {
      ASSERT_TRUE(earlier.contains(name)) << name;
      if (bytes != earlier.at(name)) {
        EXPECT_NE(bytes.find("second run"), std::string::npos) << name;
        EXPECT_TRUE(bytes.ends_with(name.ends_with(".js") ? "]);\n" : "</html>\n")) << name;
      }
    }
  }
}

// The pages, their numbered pages and the parts of pages being written, of this version and the
// earlier one, are the folder's own; nothing else is, however near.
TEST(GalleryFolder, ItsOwnNamesAndOnlyThose) {
  const struct {
    const char* name;
    bool ours;
  } cases[] = {
      {"index.html", true},
      {"supplier-1234.html", true},
      {"supplier-1234.p2.html", true},
      {"to-photograph.p3.html", true},
      {"blank-references.html", true},
      {"~index.html.vorlix-part", true},
      {"search/1.js", true},
      {"search/1234.js", true},
      {"search/~1.js.vorlix-part", true},
      {"~supplier-1.html.vorlix-page", true},
      {"index.htm", false},
      {"index.html.bak", false},
      {"supplier-1234.htm", false},
      {"notes.txt", false},
      {"~index.html", false},
      {"index.html.vorlix-part", false},
      {"~index.html.vorlix-parts", false},
      {".vorlix-gallery", false},
      {"search/.js", false},
      {"search/1.jsx", false},
      {"search/1.js.bak", false},
      {"search/a1.js", false},
      {"search/notes.txt", false},
      {"search/1/2.js", false},
      {"search1.js", false},
      {"1.js", false},
  };
  for (const auto& c : cases) EXPECT_EQ(gallery_page_name(c.name), c.ours) << c.name;
}

// A page is under its temporary name while it is written, and under its own only when whole; a
// part a stopped run left under that temporary name is taken over.
TEST(GalleryFolder, APageHasItsNameOnlyWhenWhole) {
  TempDir dir;
  const fs::path site = dir / "site";
  GalleryFolder folder;
  ASSERT_TRUE(folder.open(site.string()).is_ok());
  testing::write_file(site / "~index.html.vorlix-part", "half a page of a stopped run");
  GalleryPage page;
  ASSERT_TRUE(folder.begin("index.html", &page).is_ok());
  ASSERT_TRUE(page.add("<html>").is_ok());
  ASSERT_TRUE(page.add("</html>\n").is_ok());
  EXPECT_FALSE(fs::exists(site / "index.html"));
  EXPECT_TRUE(fs::exists(site / "~index.html.vorlix-part"));
  ASSERT_TRUE(page.end().is_ok());
  EXPECT_EQ(read_file(site / "index.html"), "<html></html>\n");
  EXPECT_FALSE(fs::exists(site / "~index.html.vorlix-part"));

  // Dropped before its end: the page as it was, no part left.
  {
    GalleryPage dropped;
    ASSERT_TRUE(folder.begin("index.html", &dropped).is_ok());
    ASSERT_TRUE(dropped.add("new").is_ok());
  }
  EXPECT_EQ(read_file(site / "index.html"), "<html></html>\n");
  EXPECT_FALSE(fs::exists(site / "~index.html.vorlix-part"));
}

// The parts of pages a stopped run left, of this version and the earlier one, go when the
// gallery is made again; files of its folder that are not its own stay.
TEST(GalleryFolder, WhatAStoppedRunLeftGoesWithTheNextRun) {
  TempDir dir;
  const fs::path site = dir / "site";
  ASSERT_EQ(make_gallery(site, {"1"}, "first run"), "");
  const std::vector<std::string> left = {"~index.html.vorlix-page", "~supplier-1.html.vorlix-part",
                                         "~supplier-9.p2.html.vorlix-part", "supplier-9.html"};
  const std::vector<std::string> kept = {"notes.txt", "~notes.txt", "index.html.vorlix-part"};
  for (const std::string& name : left) testing::write_file(site / name, "left");
  for (const std::string& name : kept) testing::write_file(site / name, "someone's");
  ASSERT_EQ(make_gallery(site, {"1"}, "second run"), "");
  for (const std::string& name : left) EXPECT_FALSE(fs::exists(site / name)) << name;
  for (const std::string& name : kept) EXPECT_EQ(read_file(site / name), "someone's") << name;
}

// A second run into a gallery another run is writing is refused before it writes anything; once
// the first is done, the gallery is anyone's again. A new folder too: the run that made it holds
// it.
TEST(GalleryFolder, ARunAtOnceWithAnotherIsRefused) {
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "a gallery of an earlier run" : "a new folder");
    TempDir dir;
    const fs::path site = dir / "site";
    if (existing) {
      ASSERT_EQ(make_gallery(site, {"1"}, "earlier run"), "");
    }
    const std::map<std::string, std::string> before = existing ? pages(site) : decltype(before){};
    GalleryFolder first;
    ASSERT_EQ(first.open(site.string()).why(), "");
    EXPECT_EQ(make_gallery(site, {"2"}, "second run"),
              site.string() +
                  ": another run of vorlix-pictures is writing this gallery: nothing was written "
                  "(run it again once that one is done)");
    if (existing) {
      EXPECT_EQ(pages(site), before);
    }
    first = GalleryFolder();
    EXPECT_EQ(make_gallery(site, {"2"}, "second run"), "");
  }
}

// A link where the search's folder belongs is not written through, nor its files removed: the
// run fails, saying where.
TEST(GalleryFolder, TheSearchsFolderIsNeverALinkFollowed) {
  TempDir dir;
  const fs::path site = dir / "site";
  ASSERT_EQ(make_gallery(site, {"1"}, "first run"), "");
  const fs::path elsewhere = dir / "elsewhere";
  fs::create_directory(elsewhere);
  testing::write_file(elsewhere / "7.js", "someone's");
  fs::remove_all(site / "search");
  fs::create_directory_symlink(elsewhere, site / "search");
  const std::string failure = make_gallery(site, {"1"}, "second run");
  EXPECT_NE(failure.find("/search: cannot be opened as a folder (a link"), std::string::npos)
      << failure;
  EXPECT_TRUE(fs::is_symlink(site / "search"));
  EXPECT_EQ(pages(elsewhere), (std::map<std::string, std::string>{{"7.js", "someone's"}}));
}

}  // namespace
}  // namespace vx::pictures
