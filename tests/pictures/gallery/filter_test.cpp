// The pages but the index: their filter left to their script, and their foot, under the last
// entry, carrying the links of their top again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gallery_fixture.h"

namespace vx::pictures {
namespace {

// The page without its scripts: what a reader without script is given.
std::string markup(std::string html) {
  for (size_t at; (at = html.find("<script>")) != std::string::npos;) {
    const size_t end = html.find("</script>", at);
    if (end == std::string::npos) return html.substr(0, at);
    html.erase(at, end + 9 - at);
  }
  return html;
}

// A document of a page's worth of entries has one page, and one of an entry more two: on each,
// the place of the filter is empty and hidden, saying whether the page is numbered, and the
// links of its top (the site's, and the pager's) come again after its last entry.
TEST_F(GalleryTest, APageEndsWithTheLinksOfItsTopAndLeavesItsFilterToItsScript) {
  for (const size_t items : {kGalleryPageEntries, kGalleryPageEntries + 1}) {
    SCOPED_TRACE(items);
    std::vector<Item> list;
    for (size_t k = 0; k < items; ++k) list.push_back(without("1234", std::to_string(k)));
    for (size_t k = 0; k < items; ++k) {
      Item blank = without("0", "B" + std::to_string(k));
      blank.reference.clear();
      blank.expected.clear();
      blank.outcome = Outcome::kBlankReference;
      list.push_back(blank);
    }
    ASSERT_EQ(run(list), "");
    const bool numbered = items > kGalleryPageEntries;
    for (const std::string stem : {"supplier-1234", "to-photograph", "blank-references"}) {
      std::vector<std::string> names = {stem + ".html"};
      if (numbered) names.push_back(stem + ".p2.html");
      for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string html = page(name);
        const std::string shown = markup(html);
        EXPECT_EQ(shown.find("<input"), std::string::npos);
        EXPECT_EQ(all(shown, R"((<div class="filters" id="filters"[^>]*></div>))"),
                  (std::vector<std::string>{numbered ? "<div class=\"filters\" id=\"filters\" "
                                                       "data-paged hidden></div>"
                                                     : "<div class=\"filters\" id=\"filters\" "
                                                       "hidden></div>"}));
        const std::vector<std::string> navs = all(html, R"((<nav>.*</nav>))");
        ASSERT_EQ(navs.size(), 2u);
        EXPECT_EQ(navs[0], navs[1]);
        EXPECT_NE(navs[0].find("href=\"index.html\""), std::string::npos);
        const std::vector<std::string> pagers = all(html, R"((<p class="pager">.*</p>))");
        ASSERT_EQ(pagers.size(), numbered ? 2u : 0u);
        if (numbered) {
          EXPECT_EQ(pagers[0], pagers[1]);
        }
        // The foot: the pager, the links, the footer, after the last entry.
        const size_t last = html.rfind(" data-f data-k=");
        const size_t foot = html.rfind(numbered ? pagers[1] + "\n" + navs[1] : navs[1]);
        ASSERT_NE(foot, std::string::npos);
        EXPECT_GT(foot, last);
        EXPECT_EQ(html.find("<footer>"), html.rfind(navs[1]) + navs[1].size() + 1);
      }
    }
  }
}

// The leftover copies of a folder are a section of its page: while the filter narrows the page,
// they are hidden with the other sections it finds nothing in.
TEST_F(GalleryTest, TheLeftoverCopiesAreASectionOfTheirPage) {
  Unused unused;
  unused.leftovers = {ssr_path("1234", "~A.jpg.tmp")};
  ASSERT_EQ(run({without("1234", "P")}, unused), "");
  EXPECT_NE(
      page("supplier-1234.html")
          .find("\n<section><h2>Left-over copies of a stopped fix</h2>\n<ul class=\"leftovers\">\n"
                "<li>~A.jpg.tmp</li>\n</ul></section>\n"),
      std::string::npos);
}

}  // namespace
}  // namespace vx::pictures
