// The pictures' views: one for each picture a card shows, chained within their page file from
// section to section, none for a row without a picture; a picture that cannot be shown gets its
// words and a link to the file, not the file as a picture; every text of a stranger's escaped.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "gallery_fixture.h"
#include "pictures/gallery/cards.h"
#include "pictures/gallery/view.h"

namespace vx::pictures {
namespace {

namespace fs = std::filesystem;
using testing::jpeg;

// A view as its page has it: one line.
struct ShownView {
  std::string id, prev, next, back, line;
};

std::string first_of(const std::string& line, const std::string& regex) {
  std::smatch m;
  return std::regex_search(line, m, std::regex(regex)) ? m[1].str() : std::string();
}

std::vector<ShownView> views_of(const std::string& html) {
  std::vector<ShownView> views;
  size_t at = 0;
  while ((at = html.find("<div class=\"view\" id=\"", at)) != std::string::npos) {
    const size_t end = html.find('\n', at);
    const std::string line = html.substr(at, end - at);
    views.push_back({first_of(line, R"re(^<div class="view" id="([^"]+)")re"),
                     first_of(line, R"re(<a class="prev" href="#([^"]+)")re"),
                     first_of(line, R"re(<a class="next" href="#([^"]+)")re"),
                     first_of(line, R"re(<a class="back" href="#([^"]+)")re"), line});
    at = end;
  }
  return views;
}

// The views open from the cards in the page's order, each the next of the one before it and its
// previous that one, across the sections (found, near misses, unused); the first has no
// previous, the last no next. A near miss card shows each of its pictures' views; an item to
// photograph has none, and its row no link to one.
TEST_F(GalleryTest, TheViewsOfAPageAreChainedAcrossItsSections) {
  picture("1234/A.jpg", jpeg("a"));
  picture("1234/C.JPG", jpeg("c"));
  picture("1234/C.jpeg", jpeg("c2"));
  picture("1234/old.jpg", jpeg("old"));
  picture("1234/notes.jpg", "a note");
  Item near = without("1234", "C");
  near.near_misses.push_back({NearMiss::kExtension, ssr_path("1234", "C.JPG"), {}});
  near.near_misses.push_back({NearMiss::kExtension, ssr_path("1234", "C.jpeg"), {}});
  Unused unused;
  unused.pictures = {ssr_path("1234", "notes.jpg"), ssr_path("1234", "old.jpg")};
  ASSERT_EQ(run({near, found("1234", "A", "A.jpg"), without("1234", "P")}, unused), "");
  const std::string html = page("supplier-1234.html");

  const std::vector<std::string> ids = {"v-i-imerch-2", "v-i-imerch-1-1", "v-i-imerch-1-2",
                                        "v-u-notes.jpg", "v-u-old.jpg"};
  const std::vector<std::string> backs = {"i-imerch-2", "i-imerch-1", "i-imerch-1", "u-notes.jpg",
                                          "u-old.jpg"};
  const std::vector<ShownView> views = views_of(html);
  ASSERT_EQ(views.size(), ids.size()) << html;
  std::vector<std::string> opened;
  for (const std::string& href : all(html, R"re(<a class="pic[^"]*" href="#([^"]+)")re")) {
    opened.push_back(href);
  }
  EXPECT_EQ(opened, ids);
  for (size_t k = 0; k < views.size(); ++k) {
    SCOPED_TRACE(views[k].line);
    EXPECT_EQ(views[k].id, ids[k]);
    EXPECT_EQ(views[k].prev, k == 0 ? "" : ids[k - 1]);
    EXPECT_EQ(views[k].next, k + 1 == ids.size() ? "" : ids[k + 1]);
    EXPECT_EQ(views[k].back, backs[k]);
    EXPECT_NE(html.find(" id=\"" + backs[k] + "\""), std::string::npos);
  }
  EXPECT_NE(views[1].line.find("<span>near miss: another extension</span>"), std::string::npos);
  // The views follow the page's sections, none inside them.
  EXPECT_GT(html.find("<div class=\"views\">"), html.rfind("</section>"));
  EXPECT_EQ(html.find("imerch-3\"><a"), std::string::npos);
  EXPECT_EQ(html.find("v-i-imerch-3"), std::string::npos);
}

// Previous and next stay within the page file: a page's worth of pictures ends its chain on the
// page, and the one more that goes on to the next page has neither.
TEST_F(GalleryTest, TheViewsOfANumberedPageStayOnIt) {
  for (const size_t items : {kGalleryPageEntries, kGalleryPageEntries + 1}) {
    SCOPED_TRACE(items);
    std::vector<Item> list;
    for (size_t k = 0; k < items; ++k) {
      const std::string code = "P" + std::to_string(k);
      picture("1234/" + code + ".jpg", jpeg(code));
      list.push_back(found("1234", code, code + ".jpg"));
    }
    ASSERT_EQ(run(list), "");
    std::vector<std::string> pages = {page("supplier-1234.html")};
    if (items > kGalleryPageEntries) pages.push_back(page("supplier-1234.p2.html"));
    const size_t counts[] = {kGalleryPageEntries, 1};
    for (size_t p = 0; p < pages.size(); ++p) {
      SCOPED_TRACE(p + 1);
      const std::vector<ShownView> views = views_of(pages[p]);
      ASSERT_EQ(views.size(), counts[p]);
      EXPECT_EQ(views.front().prev, "");
      EXPECT_EQ(views.back().next, "");
      // Every link within the page leads to an element of it.
      for (const std::string& target : all(pages[p], R"re(href="#([^"]+)")re")) {
        EXPECT_NE(pages[p].find(" id=\"" + target + "\""), std::string::npos) << target;
      }
    }
    // The one more is the next page's alone.
    if (pages.size() == 2) {
      EXPECT_EQ(pages[0].find("\"" + views_of(pages[1]).front().id + "\""), std::string::npos);
    }
  }
}

// A picture that cannot be shown opens a view of why, as its card says it, with a small link to
// the file; the file is neither its picture nor fetched for it. A picture shown is the view's
// picture, named with its file's size, the same on a run that keeps its thumbnail.
TEST_F(GalleryTest, AViewShowsThePictureOrWhyItCannotBeShown) {
  picture("1234/A.jpg", jpeg("a"));
  picture("1234/B.jpg", "a note, no picture");
  const std::vector<Item> items = {found("1234", "A", "A.jpg"), found("1234", "B", "B.jpg")};
  ASSERT_EQ(run(items), "");
  const std::string html = page("supplier-1234.html");
  const std::vector<ShownView> views = views_of(html);
  ASSERT_EQ(views.size(), 2u) << html;
  const size_t a_bytes = fs::file_size(ssr() / "1234" / "A.jpg");
  EXPECT_NE(views[0].line.find("<div class=\"full\" role=\"img\" aria-label=\"Item A\" "
                               "style=\"--picture:url(&#39;../db/images/ssr/1234/A.jpg&#39;)\">"
                               "</div><figcaption><span><b>A</b> Item A <i>RA</i></span> "
                               "<span>A.jpg (" +
                               std::to_string(a_bytes) + " bytes)</span></figcaption>"),
            std::string::npos)
      << views[0].line;
  const ShownView& bad = views[1];
  EXPECT_NE(bad.line.find("<p class=\"bad\"><b>cannot be shown</b><br>not a picture</p>"),
            std::string::npos)
      << bad.line;
  EXPECT_NE(bad.line.find("<span>B.jpg (18 bytes)</span> <a class=\"file\" "
                          "href=\"../db/images/ssr/1234/B.jpg\">the file itself</a>"),
            std::string::npos)
      << bad.line;
  EXPECT_EQ(bad.line.find("<img"), std::string::npos);
  EXPECT_EQ(bad.line.find("--picture"), std::string::npos);
  // The thumbnails kept, the page is the same.
  ASSERT_EQ(run(items), "");
  EXPECT_EQ(page("supplier-1234.html"), html);
}

// A stranger's texts in a card and its view: the description as the thumbnail's alt and the
// view's label and caption, the code and reference in the caption, a URL in the view's style:
// none of them becomes markup, a style of its own or a string's end.
TEST(PictureViews, AStrangersTextsAreTextInTheCardAndItsView) {
  const std::string hostile = "</script><img src=x onerror=alert(1)>\"'&\xE2\x80\xA8\xFF";
  ItemView v;
  v.table = "imerch";
  v.record = "7";
  v.outcome = Outcome::kFound;
  v.code = hostile;
  v.description = hostile;
  v.reference = hostile;
  v.file = "images\\ssr\\1234\\a.jpg";
  const Thumbnail t{"thumbs/1234/a.jpg", "", true, 5};
  PictureViews views;
  std::string card;
  found_card(card, v, t, "x');background:url('y\\\"\n/", &views);
  std::string tail;
  views.end_page(tail);

  const std::string escaped =
      "&lt;/script&gt;&lt;img src=x onerror=alert(1)&gt;&quot;&#39;&amp;\xE2\x80\xA8\\xFF";
  EXPECT_NE(card.find("alt=\"" + escaped + "\""), std::string::npos) << card;
  EXPECT_NE(tail.find("aria-label=\"" + escaped + "\""), std::string::npos) << tail;
  EXPECT_NE(tail.find("<span><b>" + escaped + "</b> " + escaped + " <i>" + escaped + "</i></span>"),
            std::string::npos)
      << tail;
  for (const std::string* html : {&card, &tail}) {
    EXPECT_EQ(html->find("<img src=x"), std::string::npos) << *html;
    EXPECT_EQ(html->find("</script>"), std::string::npos) << *html;
  }
  const std::string style = first_of(tail, R"re(style="([^"]*)")re");
  EXPECT_EQ(style,
            "--picture:url(&#39;x\\27 \\29 \\3b background:url\\28 \\27 y\\5c \\22 \\0a "
            "/images/ssr/1234/a.jpg&#39;)")
      << tail;
}

// A file's size as a caption says it, at each unit's bounds.
TEST(PictureViews, AFilesSizeInWords) {
  const struct {
    uint64_t bytes;
    const char* words;
  } cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {1023, "1023 bytes"},
      {1024, "1.0 KiB"},
      {1535, "1.4 KiB"},
      {1536, "1.5 KiB"},
      {(uint64_t{1} << 20) - 1, "1023.9 KiB"},
      {uint64_t{1} << 20, "1.0 MiB"},
      {1782579, "1.6 MiB"},
      {(uint64_t{1} << 30) - 1, "1023.9 MiB"},
      {uint64_t{1} << 30, "1.0 GiB"},
      {UINT64_MAX, "17179869183.9 GiB"},
  };
  for (const auto& c : cases) EXPECT_EQ(size_words(c.bytes), c.words) << c.bytes;
}

// A page without a picture has no views, and one picture's view neither a previous nor a next.
TEST(PictureViews, NoneOrOne) {
  PictureViews views;
  std::string html;
  views.end_page(html);
  EXPECT_EQ(html, "");
  const Thumbnail t{"", "cut off", false, std::nullopt};
  PictureView view;
  view.id = "v-u-a.jpg";
  view.back = "u-a.jpg";
  view.url = "../db/a.jpg";
  view.thumbnail = &t;
  view.name = "a.jpg";
  views.add(view);
  views.end_page(html);
  EXPECT_EQ(html,
            "<div class=\"views\">\n<div class=\"view\" id=\"v-u-a.jpg\"><figure><p "
            "class=\"bad\"><b>cannot be shown</b><br>cut off</p><figcaption><span>a.jpg</span> "
            "<a class=\"file\" href=\"../db/a.jpg\">the file itself</a></figcaption></figure><nav>"
            "<a class=\"back\" href=\"#u-a.jpg\">back</a></nav></div>\n</div>\n");
  // The next page begins afresh.
  std::string next;
  views.add(view);
  views.end_page(next);
  EXPECT_EQ(next, html);
}

}  // namespace
}  // namespace vx::pictures
