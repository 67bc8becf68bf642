// The gallery as a photo catalogue: thumbnails made through the imaging seam and kept between
// runs, cards that say why a picture cannot be shown, a wildcard's card, numbered pages at their
// bound, the items of a blank reference apart, and "none" under an empty section. On a small
// picture tree in a temporary folder, with items made by hand and a codec that counts its calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "counting_codec.h"
#include "pictures/gallery/gallery.h"
#include "pictures/gallery/thumbnails.h"
#include "report/files.h"
#include "test_support.h"

namespace vx::pictures {
namespace {

namespace fs = std::filesystem;
using testing::CountingCodec;
using testing::jpeg;
using testing::png;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

class GalleryTest : public ::testing::Test {
 protected:
  fs::path db() const { return dir_ / "db"; }
  fs::path site() const { return dir_ / "site"; }
  fs::path ssr() const { return db() / "images" / "ssr"; }

  // A file below images/ssr: "1234/AB12.jpg".
  void picture(const std::string& file, const std::string& bytes) {
    write_file(ssr() / file, bytes);
  }

  // An item of supplier folder `supplier`: found at `file` (its name in the folder), or without.
  Item found(const std::string& supplier, const std::string& code, const std::string& file) {
    Item item = base(supplier, code);
    item.outcome = Outcome::kFound;
    item.picture = ssr_path(supplier, file);
    return item;
  }
  Item without(const std::string& supplier, const std::string& code) {
    Item item = base(supplier, code);
    item.outcome = Outcome::kNoFile;
    item.expected = ssr_path(supplier, item.reference + ".jpg");
    return item;
  }

  // Runs the gallery over the items; the failure, if any.
  std::string run(const std::vector<Item>& items, const Unused& unused = {},
                  const std::vector<std::string>& names = {}) {
    GallerySite where{site().string(), "../db/", "/srv/shop/db", "2025-03-14 09:05", 2};
    const std::unique_ptr<Sink> sink = gallery_report(db().string(), where, codec_, nullptr);
    sink->suppliers(names);
    Summary summary;
    for (const Item& item : items) {
      ++summary.items;
      summary.with_picture += item.outcome == Outcome::kFound;
      summary.near_misses += !item.near_misses.empty();
      if (Status taken = sink->item(item); !taken.is_ok()) return taken.why();
    }
    summary.unused = unused.pictures.size();
    return sink->finish(summary, unused).why();
  }

  std::string page(const std::string& name) const { return read_file(site() / name); }

  // The thumbnails' files, by their paths below the site.
  std::set<std::string> thumbnail_files() const {
    std::set<std::string> files;
    if (!fs::exists(site() / "thumbs")) return files;
    for (const auto& e : fs::recursive_directory_iterator(site() / "thumbs")) {
      if (e.is_regular_file()) files.insert(fs::relative(e.path(), site()).generic_string());
    }
    return files;
  }

  TempDir dir_;
  CountingCodec codec_;
  uint64_t record_ = 0;

 private:
  Item base(const std::string& supplier, const std::string& code) {
    Item item;
    item.table = kTables[0];
    item.record = ++record_;
    item.code = code;
    item.description = "Item " + code;
    item.supplier = supplier;
    item.reference = "R" + code;
    return item;
  }
};

// Every match of the regex's first group in the text.
std::vector<std::string> all(const std::string& text, const std::string& regex) {
  std::vector<std::string> found;
  const std::regex re(regex);
  for (std::sregex_iterator m(text.begin(), text.end(), re), end; m != end; ++m) {
    found.push_back((*m)[1]);
  }
  return found;
}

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
  // Each card links to the picture itself.
  EXPECT_EQ(
      all(html, R"re(<a class="pic" href="([^"]+)")re"),
      (std::vector<std::string>{"../db/images/ssr/1234/A.jpg", "../db/images/ssr/1234/B.png",
                                "../db/images/ssr/1234/C.JPG", "../db/images/ssr/1234/old.jpg"}));
  // The near miss beside its item, with its fix.
  EXPECT_NE(
      html.find("another extension</b><br><span class=\"name\">images\\ssr\\1234\\C.JPG</span>"
                "<br>fix: rename to images\\ssr\\1234\\C.jpg"),
      std::string::npos)
      << html;
}

// A picture no item uses that is an item's near miss is shown beside that item, not again among
// the unused pictures, which say so; in another supplier's folder too.
TEST_F(GalleryTest, ANearMissIsShownBesideItsItemNotApart) {
  picture("1234/C.JPG", jpeg("c"));
  picture("1234/spare.jpg", jpeg("spare"));
  picture("2701/D.jpg", jpeg("d"));
  Item c = without("1234", "C");
  c.near_misses.push_back({NearMiss::kExtension, ssr_path("1234", "C.JPG"), {}});
  Item d = without("1234", "D");
  d.near_misses.push_back({NearMiss::kOtherSupplier, ssr_path("2701", "D.jpg"), {}});
  Unused unused;
  unused.pictures = {ssr_path("1234", "C.JPG"), ssr_path("1234", "spare.jpg"),
                     ssr_path("2701", "D.jpg")};
  ASSERT_EQ(run({c, d}, unused), "");
  const std::string html = page("supplier-1234.html");
  EXPECT_EQ(all(html, R"re(<a class="pic" href="[^"]*/([^/"]+)")re"),
            (std::vector<std::string>{"C.JPG", "D.jpg", "spare.jpg"}));
  EXPECT_NE(html.find("</div>\n<p class=\"muted\">1 unused picture is a near miss, shown beside "
                      "the item it would be the picture of.</p>"),
            std::string::npos)
      << html;
  // Its only unused picture beside an item on another page: the section says why it is empty.
  const std::string other = page("supplier-2701.html");
  EXPECT_EQ(other.find("<img"), std::string::npos);
  EXPECT_NE(other.find("<h2>Unused pictures</h2>\n<p class=\"none\">1 unused picture is a near "
                       "miss, shown beside the item it would be the picture of</p>"),
            std::string::npos)
      << other;
  EXPECT_EQ(codec_.thumbnails, 3);
}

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

// A picture that cannot be shown gets a card that says why, with a link to the file and no
// image; it is looked at once, not on every run.
TEST_F(GalleryTest, APictureThatCannotBeShownSaysWhy) {
  const struct {
    const char* file;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"empty.jpg", "", "empty file"},
      {"text.jpg", "notes, no picture", "not a picture"},
      {"png.jpg", png("p"), "PNG content under a .jpg name"},
      {"jpeg.png", jpeg("j"), "JPEG content under a .png name"},
      {"cut.jpg", jpeg("half a pictureCUT"), "cut off"},
      {"bad.jpg", jpeg("BAD:Huffman table"), "damaged: Huffman table"},
  };
  std::vector<Item> items;
  for (const auto& c : cases) {
    picture(std::string("1234/") + c.file, c.bytes);
    items.push_back(found("1234", c.file, c.file));
  }
  // A link where the picture was, and a picture too large to read for a thumbnail.
  fs::create_symlink(ssr() / "1234" / "cut.jpg", ssr() / "1234" / "link.jpg");
  items.push_back(found("1234", "link", "link.jpg"));
  picture("1234/huge.jpg", jpeg("h"));
  fs::resize_file(ssr() / "1234" / "huge.jpg", kThumbnailMaxBytes + 1);
  items.push_back(found("1234", "huge", "huge.jpg"));
  for (int runs = 0; runs < 2; ++runs) {
    SCOPED_TRACE(runs == 0 ? "made" : "kept");
    codec_.thumbnails = 0;
    ASSERT_EQ(run(items), "");
    EXPECT_EQ(codec_.thumbnails, runs == 0 ? 2 : 0);  // cut off and damaged need a decode
    const std::string html = page("supplier-1234.html");
    EXPECT_EQ(html.find("<img"), std::string::npos);
    std::vector<std::string> whys =
        all(html, R"re(<span>cannot be shown</span><small class="why">([^<]*)<)re");
    std::vector<std::string> expected;
    for (const auto& c : cases) expected.push_back(c.why);
    expected.push_back("a link, which is not followed");
    expected.push_back("larger than 64 MiB: no thumbnail is made");
    EXPECT_EQ(whys, expected);
    EXPECT_EQ(all(html, R"re(<a class="pic bad" href="([^"]+)")re").size(), items.size());
  }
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

// The caller is given the name with the wildcard, which it cannot open: the card shows the file
// the wildcard matched, and says so.
TEST_F(GalleryTest, AWildcardsCardShowsTheFileItMatched) {
  picture("1234/WX-1.jpg", jpeg("w"));
  Item wild = found("1234", "W", "W*.jpg");
  wild.matched = ssr_path("1234", "WX-1.jpg");
  ASSERT_EQ(run({wild}), "");
  const std::string html = page("supplier-1234.html");
  EXPECT_NE(html.find("<figure class=\"card wild\" data-f><a class=\"pic\" "
                      "href=\"../db/images/ssr/1234/WX-1.jpg\"><img src=\"thumbs/1234/"),
            std::string::npos)
      << html;
  EXPECT_NE(
      html.find("<span class=\"name\">WX-1.jpg</span><span class=\"note\">The caller is given "
                "W*.jpg, a name with a wildcard in it, which it may not open: left for a "
                "person (the reference to correct)</span>"),
      std::string::npos)
      << html;
  EXPECT_EQ(codec_.thumbnails, 1);
}

// An unused picture whose name the code page cannot spell is never opened (the program's name for
// it would open nothing, or another file): its card says why it has no thumbnail and links to the
// file by its own name, in UTF-8. A file under the code page's spelling is there to be mistaken.
TEST_F(GalleryTest, AnUnnameablePictureLinksToItsOwnName) {
  picture("1234/old.jpg", jpeg("old"));
  picture("1234/??.jpg", jpeg("not it"));
  Unused unused;
  unused.pictures = {ssr_path("1234", "old.jpg")};
  unused.unnameable = {ssr_path("1234", "\xE5\x86\x99\xE7\x9C\x9F.jpg")};
  ASSERT_EQ(run({}, unused), "");

  EXPECT_EQ(codec_.thumbnails, 1);  // old.jpg's alone
  const std::string html = page("supplier-1234.html");
  EXPECT_NE(html.find("<figure class=\"card\" data-f><a class=\"pic bad\" "
                      "href=\"../db/images/ssr/1234/%E5%86%99%E7%9C%9F.jpg\"><span>cannot be "
                      "shown</span><small class=\"why\">a name outside the code page: the "
                      "shop&#39;s program cannot name this file</small></a><figcaption><span "
                      "class=\"name\">\xE5\x86\x99\xE7\x9C\x9F.jpg</span>"),
            std::string::npos)
      << html;
  EXPECT_EQ(html.find("no longer there"), std::string::npos) << html;
  EXPECT_EQ(all(html, R"re(href="([^"]*%3F[^"]*)")re"), std::vector<std::string>{}) << html;
  // Both are counted among the folder's unused pictures.
  EXPECT_NE(html.find("data-count=\"unused\">2</td>"), std::string::npos) << html;
}

// A supplier of exactly a page's worth gets one page; one more item, a second page, each linked
// to the other, the section's heading again on it.
TEST_F(GalleryTest, ASupplierPageIsNumberedPastItsBound) {
  for (const size_t items : {kGalleryPageEntries, kGalleryPageEntries + 1}) {
    SCOPED_TRACE(items);
    std::vector<Item> list;
    for (size_t k = 0; k < items; ++k) list.push_back(without("1234", std::to_string(k)));
    ASSERT_EQ(run(list), "");
    const std::string first = page("supplier-1234.html");
    EXPECT_EQ(all(first, "(<tr data-f>)").size(), kGalleryPageEntries);
    const std::string across = page("to-photograph.html");
    EXPECT_EQ(all(across, "(<tr data-f>)").size(), kGalleryPageEntries);
    if (items == kGalleryPageEntries) {
      EXPECT_FALSE(fs::exists(site() / "supplier-1234.p2.html"));
      EXPECT_FALSE(fs::exists(site() / "to-photograph.p2.html"));
      EXPECT_EQ(first.find("class=\"pager\""), std::string::npos);
      continue;
    }
    EXPECT_NE(first.find("<p class=\"pager\"><span>page 1 of 2</span><a rel=\"next\" "
                         "href=\"supplier-1234.p2.html\">next</a></p>"),
              std::string::npos);
    const std::string second = page("supplier-1234.p2.html");
    EXPECT_EQ(all(second, "(<tr data-f>)").size(), 1u);
    EXPECT_NE(second.find("<a rel=\"prev\" href=\"supplier-1234.html\">previous</a><span>page 2 "
                          "of 2</span></p>"),
              std::string::npos);
    EXPECT_NE(second.find("<h2>To photograph <small>(continued)</small></h2>"), std::string::npos);
    EXPECT_NE(second.find("<h2>Unused pictures</h2>\n<p class=\"none\">none</p>"),
              std::string::npos);
    EXPECT_EQ(all(page("to-photograph.p2.html"), "(<tr data-f>)").size(), 1u);
  }
  // The numbered page of the run before goes with its run.
  ASSERT_EQ(run({without("1234", "1")}), "");
  EXPECT_FALSE(fs::exists(site() / "supplier-1234.p2.html"));
  EXPECT_FALSE(fs::exists(site() / "to-photograph.p2.html"));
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
  EXPECT_NE(index.find("<a href=\"blank-references.html\">Blank reference: 2</a>"),
            std::string::npos);
  EXPECT_NE(page("to-photograph.html").find("The 2 items of a blank reference are counted apart"),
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

// Every heading has something under it: its entries, or the word "none".
TEST_F(GalleryTest, AnEmptySectionSaysNone) {
  picture("1234/A.jpg", jpeg("a"));
  ASSERT_EQ(run({found("1234", "A", "A.jpg")}), "");
  const std::string html = page("supplier-1234.html");
  EXPECT_EQ(
      all(html, R"re(<h2>([^<]*)</h2>\n<p class="none">none</p>)re"),
      (std::vector<std::string>{"Near misses: a fix away", "To photograph", "Unused pictures"}));
  EXPECT_NE(page("to-photograph.html").find("<p class=\"none\">none</p>"), std::string::npos);
  const std::regex bare(R"(</h2>\n(?!<div class="grid|<table|<p class="none">|<ul|<input))");
  for (const std::string name : {"supplier-1234.html", "to-photograph.html", "index.html"}) {
    const std::string text = page(name);
    EXPECT_FALSE(std::regex_search(text, bare)) << name << ":\n" << text;
  }
  // No item and no folder at all.
  ASSERT_EQ(run({}), "");
  EXPECT_NE(page("index.html").find("<h2>Suppliers</h2>\n<p class=\"none\">none</p>"),
            std::string::npos);
  EXPECT_FALSE(std::regex_search(page("index.html"), bare));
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
                .find("<h1><span class=\"name\">Widget &amp; Co</span> "
                      "<small>images\\ssr\\1234</small></h1>"),
            std::string::npos);
  EXPECT_NE(page("supplier-77.html").find("<h1>images\\ssr\\77</h1>"), std::string::npos);
  EXPECT_NE(page("index.html").find("made 2025-03-14 09:05"), std::string::npos);
  for (const std::string name : {"index.html", "supplier-1234.html", "to-photograph.html"}) {
    EXPECT_NE(page(name).find("/srv/shop/db"), std::string::npos) << name;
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
    std::string key = thumbnail_key(name, 10, 20);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    keys.insert(key);
    EXPECT_LE(thumbnail_key(name, UINT64_MAX, INT64_MIN).size() + 4, 255u) << name;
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

}  // namespace
}  // namespace vx::pictures
