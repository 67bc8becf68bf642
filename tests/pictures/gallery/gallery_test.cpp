// The gallery as a photo catalogue, through its sink: every picture shown gets a thumbnail, the
// items of a blank reference apart, suppliers named, a folder of any name a page; and the site's
// paths as the gallery works them out from what the user gave.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "gallery_fixture.h"
#include "pictures/gallery/thumbnails.h"
#include "platform/platform.h"
#include "report/files.h"

namespace vx::pictures {
namespace {

namespace fs = std::filesystem;
using testing::jpeg;
using testing::png;
using testing::read_file;

TEST_F(GalleryTest, EveryPictureShownGetsAThumbnailThroughTheSeam) {
  picture("1234/A.jpg", jpeg("a"));
  picture("1234/B.png", png("b"));
  picture("1234/old.jpg", jpeg("old"));
  picture("1234/C.JPG", jpeg("c"));
  Item near = without("1234", "C");
  near.near_misses.push_back(
      {NearMiss::kExtension,
       ssr_path("1234", "C.JPG"),
       {FixKind::kRename, ssr_path("1234", "C.JPG"), ssr_path("1234", "C.jpg"), ""}});
  Unused unused;
  unused.pictures = {ssr_path("1234", "old.jpg")};
  ASSERT_EQ(run({found("1234", "A", "A.jpg"), found("1234", "B", "B.png"), near}, unused), "");

  EXPECT_EQ(codec_.thumbnails, 4);
  EXPECT_EQ(codec_.decodes + codec_.conversions, 0);
  for (uint32_t side : codec_.long_sides) EXPECT_EQ(side, kThumbnailSide);
  const std::string html = page("supplier-1234.html");
  const std::vector<std::string> shown = all(html, R"re(<img src="([^"]+)")re");
  ASSERT_EQ(shown.size(), 4u) << html;
  for (const std::string& src : shown) {
    EXPECT_TRUE(read_file(site() / src).starts_with("thumbnail of ")) << src;
  }
  EXPECT_EQ(thumbnail_files(), std::set<std::string>(shown.begin(), shown.end()));
  // A PNG's thumbnail is a PNG (it may be transparent), a JPEG's a JPEG.
  EXPECT_EQ(read_file(site() / shown[1]), "thumbnail of " + png("b"));
  EXPECT_TRUE(shown[1].ends_with(".png")) << shown[1];
  EXPECT_TRUE(shown[0].ends_with(".jpg")) << shown[0];
  // Each card opens its picture's view, which shows the picture itself.
  EXPECT_EQ(all(html, R"re(<a class="pic" href="([^"]+)")re"),
            (std::vector<std::string>{"#v-i-imerch-2", "#v-i-imerch-3", "#v-i-imerch-1-1",
                                      "#v-u-old.jpg"}));
  EXPECT_EQ(
      all(html, R"re(--picture:url\(&#39;([^&]+)&#39;\))re"),
      (std::vector<std::string>{"../db/images/ssr/1234/A.jpg", "../db/images/ssr/1234/B.png",
                                "../db/images/ssr/1234/C.JPG", "../db/images/ssr/1234/old.jpg"}));
  // The near miss beside its item, with its fix.
  EXPECT_NE(
      html.find("another extension</b><br><span class=\"name\">images\\ssr\\1234\\C.JPG</span>"
                "<br>vorlix-pictures --fix renames it to images\\ssr\\1234\\C.jpg"),
      std::string::npos)
      << html;
}

// The items of a blank reference look for no picture and belong to no folder: counted apart, on
// a page of their own, never on the page of a folder "0".
TEST_F(GalleryTest, TheItemsOfABlankReferenceAreApart) {
  Item blank = without("0", "B1");
  blank.reference.clear();
  blank.expected.clear();
  blank.outcome = Outcome::kBlankReference;
  Item blank_of_supplier = blank;
  blank_of_supplier.code = "B2";
  blank_of_supplier.supplier = "1234";
  ASSERT_EQ(run({blank, blank_of_supplier, without("1234", "P")}), "");
  EXPECT_FALSE(fs::exists(site() / "supplier-0.html"));
  const std::string apart = page("blank-references.html");
  EXPECT_EQ(all(apart, R"re(<b class="code">(B\d)</b>)re"), (std::vector<std::string>{"B1", "B2"}));
  const std::string supplier = page("supplier-1234.html");
  EXPECT_EQ(all(supplier, R"re(<b class="code">(\w+)</b>)re"), (std::vector<std::string>{"P"}));
  const std::string index = page("index.html");
  EXPECT_NE(index.find("<a href=\"blank-references.html\">Without a reference: 2</a>"),
            std::string::npos);
  EXPECT_NE(page("to-photograph.html").find("Not here: 2 items without a supplier stock reference"),
            std::string::npos);
  std::smatch row;
  ASSERT_TRUE(std::regex_search(
      index, row,
      std::regex(R"(<tr data-f><th><a class="code" href="supplier-1234.html">.*?</tr>)")));
  EXPECT_NE(row[0].str().find("data-l=\"items\" data-count=\"items\">1<"), std::string::npos);

  // None of a blank reference: no such page, no link to it.
  ASSERT_EQ(run({without("1234", "P")}), "");
  EXPECT_FALSE(fs::exists(site() / "blank-references.html"));
  EXPECT_EQ(page("index.html").find("blank-references"), std::string::npos);
}

// The suppliers' names on the index and in the headings; the database's full path on every page,
// and when the site was made on the index.
TEST_F(GalleryTest, SuppliersAreNamed) {
  std::vector<std::string> names(kSupplierSlots);
  names[supplier_slot("1234")] = "Widget & Co";
  ASSERT_EQ(run({without("1234", "P"), without("77", "Q")}, {}, names), "");
  EXPECT_NE(page("index.html")
                .find("<a class=\"code\" href=\"supplier-1234.html\">1234</a> <span "
                      "class=\"desc\">Widget &amp; Co</span>"),
            std::string::npos);
  EXPECT_NE(page("supplier-1234.html")
                .find("<h1><span class=\"name\">Widget &amp; Co</span> <small>supplier "
                      "1234</small> <small>folder images\\ssr\\1234</small></h1>"),
            std::string::npos);
  EXPECT_NE(
      page("supplier-77.html").find("<h1>Supplier 77 <small>folder images\\ssr\\77</small></h1>"),
      std::string::npos);
  EXPECT_NE(page("index.html").find("made 2025-03-14 09:05"), std::string::npos);
  for (const std::string name : {"index.html", "supplier-1234.html", "to-photograph.html"}) {
    EXPECT_NE(page(name).find("/srv/shop/db"), std::string::npos) << name;
  }
}

// A supplier folder of any name the system allows gets a page of a bounded name, linked from the
// index, and folders whose long names share their readable part get pages of their own.
TEST_F(GalleryTest, AFolderOfAnyLengthGetsAPage) {
  const std::string umlauts(250, '\xE4');  // 750 bytes spelled
  const std::vector<std::string> folders = {std::string(254, 'a'),
                                            std::string(255, 'a'),
                                            std::string(255, 'b'),
                                            std::string(254, 'b') + "c",
                                            std::string(127, '\xC3') + "+",
                                            umlauts + "1",
                                            umlauts + "2",
                                            "%.~ _" + std::string(200, '.')};
  std::vector<Item> items;
  for (const std::string& folder : folders) {
    picture(folder + "/A.jpg", jpeg(folder));
    items.push_back(found(folder, "A", "A.jpg"));
  }
  ASSERT_EQ(run(items), "");
  const std::string index = page("index.html");
  const std::vector<std::string> linked =
      all(index, R"re(<a class="code" href="(supplier-[^"]+)")re");
  ASSERT_EQ(linked.size(), folders.size()) << index;
  EXPECT_EQ(std::set<std::string>(linked.begin(), linked.end()).size(), folders.size());
  for (const std::string& name : linked) {
    SCOPED_TRACE(name);
    // "supplier-", the spelled name at its longest, ".html".
    EXPECT_LE(name.size(), 9 + report::kSpelledNameMost + 5);
    const std::string html = page(name);
    ASSERT_EQ(all(html, R"re(<img src="([^"]+)")re").size(), 1u) << html;
  }
}

// The site's paths from the folders as the user gave them, relative to the current directory:
// the database's URL from the output folder, its full path, and the minute it is made.
TEST(GallerySite, PathsAreWorkedOutFromTheCurrentDirectory) {
  TempDir dir;
  fs::create_directories(dir / "shop" / "db");
  fs::create_directories(dir / "out");
  const fs::path was = fs::current_path();
  fs::current_path(dir.path());
  const struct {
    const char* output;
    const char* db;
    const char* url;
  } cases[] = {
      {"out/site", "shop/db", "../../shop/db/"},
      {"shop/db/site", "shop/db", "../"},
      {"site", "shop/db/", "../shop/db/"},
      {"shop/site", "./shop/../shop/db", "../db/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const GallerySite site = gallery_site(c.output, c.db);
    EXPECT_EQ(site.output, c.output);
    EXPECT_EQ(site.db_url, c.url);
    EXPECT_EQ(site.db_shown, fs::canonical(dir / "shop" / "db").string());
    EXPECT_TRUE(std::regex_match(site.made, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d)")))
        << site.made;
    EXPECT_EQ(site.threads, 0u);
  }
  fs::current_path(was);
}

// A picture found that cannot be shown, or whose name the caller cannot open (a wildcard's), is
// not counted as with a picture: it stands beside them on every page that counts, in a section
// of its own, and on the to-photograph page apart from the items without one, with why.
TEST_F(GalleryTest, APictureThatCannotBeShownIsCountedApart) {
  picture("1234/A.jpg", jpeg("a"));
  picture("1234/P.jpg", png("p"));
  picture("1234/WX.jpg", jpeg("w"));
  Item wild = found("1234", "W", "W*.jpg");
  wild.matched = ssr_path("1234", "WX.jpg");
  ASSERT_EQ(
      run({found("1234", "A", "A.jpg"), found("1234", "P", "P.jpg"), wild, without("1234", "N")}),
      "");
  const std::string supplier = page("supplier-1234.html");
  for (const auto& [key, n] : std::vector<std::pair<std::string, std::string>>{
           {"items", "4"}, {"with", "1"}, {"cannot", "2"}, {"without", "1"}}) {
    SCOPED_TRACE(key);
    const std::string cell = "data-count=\"" + key + "\">" + n + "</td>";
    EXPECT_NE(supplier.find(cell), std::string::npos);
    const std::string index = page("index.html");
    const std::string totals = index.substr(index.find("<tr id=\"all\">"));
    EXPECT_NE(totals.substr(0, totals.find("</tr>")).find(cell), std::string::npos);
  }
  const std::string shown = supplier.substr(supplier.find("<h2>Pictures</h2>"));
  EXPECT_EQ(all(shown.substr(0, shown.find("</section>")), R"re(<b class="code">(\w+)</b>)re"),
            (std::vector<std::string>{"A"}));
  const std::string cannot = supplier.substr(supplier.find("<h2>Pictures that cannot be shown"));
  EXPECT_EQ(all(cannot.substr(0, cannot.find("</section>")), R"re(<b class="code">(\w+)</b>)re"),
            (std::vector<std::string>{"P", "W"}));
  EXPECT_NE(page("index.html")
                .find("Of 4 items, <b>1</b> has a picture the shop's program can show, <b>2</b> "
                      "have one it cannot show, and <b>1</b> has none."),
            std::string::npos);
  const std::string photo = page("to-photograph.html");
  EXPECT_EQ(
      all(photo, R"re(</a>: ([^<]*)</h2>)re"),
      (std::vector<std::string>{"2 pictures that cannot be shown", "1 item without a picture"}));
  EXPECT_EQ(all(photo, R"re(data-k="cannot">.*?<span class="why">([^<]*)</span>)re"),
            (std::vector<std::string>{"PNG content under a .jpg name", kWildcardWhy}));
  EXPECT_NE(page("index.html").find("To photograph: 3</a>"), std::string::npos);
}

}  // namespace
}  // namespace vx::pictures
