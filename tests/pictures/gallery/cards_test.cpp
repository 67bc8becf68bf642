// The gallery's cards: why a picture cannot be shown, a wildcard's card, an unnameable picture's
// link, and a near miss beside its item.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "gallery_fixture.h"
#include "pictures/gallery/cards.h"
#include "pictures/gallery/thumbnails.h"

namespace vx::pictures {
namespace {

namespace fs = std::filesystem;
using testing::jpeg;
using testing::png;
using testing::read_file;
using testing::write_file;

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
  // A link where the picture was, and a picture too large to read for a thumbnail, of which
  // nothing is said but that.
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
    EXPECT_EQ(whys, expected);
    // Too large for a thumbnail is no word against the picture: counted as one that can be shown.
    EXPECT_EQ(all(html, R"re(<span>no thumbnail</span><small class="why">([^<]*)<)re"),
              (std::vector<std::string>{"larger than 64 MiB: no thumbnail is made"}));
    EXPECT_NE(html.find("data-count=\"with\">1<"), std::string::npos);
    EXPECT_NE(html.find("data-count=\"cannot\">" + std::to_string(items.size() - 1) + "<"),
              std::string::npos);
    EXPECT_EQ(all(html, R"re(<a class="pic bad" href="([^"]+)")re").size(), items.size());
  }
}

// The caller is given the name with the wildcard, which it cannot open: the card shows the file
// the wildcard matched, and says so.
TEST_F(GalleryTest, AWildcardsCardShowsTheFileItMatched) {
  picture("1234/WX-1.jpg", jpeg("w"));
  Item wild = found("1234", "W", "W*.jpg");
  wild.matched = ssr_path("1234", "WX-1.jpg");
  ASSERT_EQ(run({wild}), "");
  const std::string html = page("supplier-1234.html");
  EXPECT_NE(
      html.find(
          "<figure class=\"card wild\" id=\"i-imerch-1\" data-f data-k=\"cannot\"><a class=\"pic\" "
          "href=\"#v-i-imerch-1\"><img src=\"thumbs/1234/"),
      std::string::npos)
      << html;
  EXPECT_NE(html.find("<div class=\"view\" id=\"v-i-imerch-1\"><figure><div class=\"full\" "
                      "role=\"img\" aria-label=\"Item W\" "
                      "style=\"--picture:url(&#39;../db/images/ssr/1234/WX-1.jpg&#39;)\">"),
            std::string::npos)
      << html;
  EXPECT_NE(
      html.find("<span class=\"name\">WX-1.jpg</span><span class=\"note\">Given as W*.jpg</span>"
                "<span class=\"todo\">The shop&#39;s program is given a name with a wildcard (* "
                "or ?) in it, which it cannot open. Correct the item&#39;s supplier stock "
                "reference.</span>"),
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
  EXPECT_NE(html.find("<figure class=\"card\" id=\"n-_E5_86_99_E7_9C_9F.jpg\" data-f "
                      "data-k=\"unused\"><a class=\"pic bad\" "
                      "href=\"#v-n-_E5_86_99_E7_9C_9F.jpg\"><span>cannot be "
                      "shown</span><small class=\"why\">a name outside the code page: the "
                      "shop&#39;s program cannot name this file</small></a><figcaption><span "
                      "class=\"name\">\xE5\x86\x99\xE7\x9C\x9F.jpg</span>"),
            std::string::npos)
      << html;
  // Its view links to the file by that name.
  EXPECT_NE(html.find("<a class=\"file\" href=\"../db/images/ssr/1234/%E5%86%99%E7%9C%9F.jpg\">"),
            std::string::npos)
      << html;
  EXPECT_EQ(html.find("no longer there"), std::string::npos) << html;
  EXPECT_EQ(all(html, R"re(href="([^"]*%3F[^"]*)")re"), std::vector<std::string>{}) << html;
  // Both are counted among the folder's unused pictures.
  EXPECT_NE(html.find("data-count=\"unused\">2</td>"), std::string::npos) << html;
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
  EXPECT_EQ(all(html, R"re(--picture:url\(&#39;[^&]*/([^/&]+)&#39;\))re"),
            (std::vector<std::string>{"C.JPG", "D.jpg", "spare.jpg"}));
  EXPECT_NE(
      html.find("</div>\n</section>\n<p class=\"muted\" data-unfiltered>1 picture no item uses "
                "is shown under A fix away, beside the item it is nearly the picture "
                "of.</p>"),
      std::string::npos)
      << html;
  // Its only unused picture beside an item on another page: the section says why it is empty.
  const std::string other = page("supplier-2701.html");
  EXPECT_EQ(other.find("<img"), std::string::npos);
  EXPECT_NE(
      other.find("<h2>Pictures no item uses</h2>\n<p class=\"none\">1 picture no item uses is "
                 "shown under A fix away, beside the item it is nearly the picture of</p>"),
      std::string::npos)
      << other;
  EXPECT_EQ(codec_.thumbnails, 3);
}

// What an owner is told of a picture that cannot be shown: who cannot show it and what to do,
// from the why a thumbnail or the wildcard rule gave.
TEST(CannotShowWords, EachWhySaysWhatToDo) {
  const struct {
    const char* why;
    const char* words;
  } cases[] = {
      {"PNG content under a .jpg name",
       "The shop's program reads a picture by the ending of its name, and this file holds PNG "
       "content under a .jpg name (a browser may show it all the same). Replace the picture with "
       "one saved under its own ending, or rename the file."},
      {"JPEG content under a name without an extension",
       "The shop's program reads a picture by the ending of its name, and this file holds JPEG "
       "content under a name without an extension (a browser may show it all the same). "
       "Replace the picture with one saved under its own ending, or rename the file."},
      {"empty file", "The file is empty. Replace the picture."},
      {"not a picture", "The file holds no picture. Replace the picture."},
      {"cut off", "The picture is cut off or damaged. Replace the picture."},
      {"damaged: Huffman table", "The picture is cut off or damaged. Replace the picture."},
      {"a link, which is not followed",
       "The shop's program cannot show this picture. Replace the picture."},
      {kWildcardWhy,
       "The shop's program is given a name with a wildcard (* or ?) in it, which it cannot open. "
       "Correct the item's supplier stock reference."},
  };
  for (const auto& c : cases) EXPECT_EQ(cannot_show_words(c.why), c.words) << c.why;
}

}  // namespace
}  // namespace vx::pictures
