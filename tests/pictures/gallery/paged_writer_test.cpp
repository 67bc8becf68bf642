// The gallery's documents as numbered pages: a page's worth and one more, each section's heading
// again where it goes on, and "none" under a section without entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "gallery_fixture.h"

namespace vx::pictures {
namespace {

namespace fs = std::filesystem;
using testing::jpeg;
using testing::png;
using testing::read_file;
using testing::write_file;

// A supplier of exactly a page's worth gets one page; one more item, a second page, each linked
// to the other, the section's heading again on it.
TEST_F(GalleryTest, ASupplierPageIsNumberedPastItsBound) {
  for (const size_t items : {kGalleryPageEntries, kGalleryPageEntries + 1}) {
    SCOPED_TRACE(items);
    std::vector<Item> list;
    for (size_t k = 0; k < items; ++k) list.push_back(without("1234", std::to_string(k)));
    ASSERT_EQ(run(list), "");
    const std::string first = page("supplier-1234.html");
    EXPECT_EQ(all(first, R"((<tr id="i-[^"]*" data-f data-k="photo">))").size(),
              kGalleryPageEntries);
    const std::string across = page("to-photograph.html");
    EXPECT_EQ(all(across, R"((<tr id="i-[^"]*" data-f data-k="photo">))").size(),
              kGalleryPageEntries);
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
    EXPECT_EQ(all(second, R"((<tr id="i-[^"]*" data-f data-k="photo">))").size(), 1u);
    EXPECT_NE(second.find("<a rel=\"prev\" href=\"supplier-1234.html\">previous</a><span>page 2 "
                          "of 2</span></p>"),
              std::string::npos);
    EXPECT_NE(second.find("<h2>To photograph <small>(continued)</small></h2>"), std::string::npos);
    EXPECT_NE(second.find("<h2>Pictures no item uses</h2>\n<p class=\"none\">none</p>"),
              std::string::npos);
    EXPECT_EQ(
        all(page("to-photograph.p2.html"), R"((<tr id="i-[^"]*" data-f data-k="photo">))").size(),
        1u);
  }
  // The numbered page of the run before goes with its run.
  ASSERT_EQ(run({without("1234", "1")}), "");
  EXPECT_FALSE(fs::exists(site() / "supplier-1234.p2.html"));
  EXPECT_FALSE(fs::exists(site() / "to-photograph.p2.html"));
}

// Every heading has something under it: its entries, or the word "none".
TEST_F(GalleryTest, AnEmptySectionSaysNone) {
  picture("1234/A.jpg", jpeg("a"));
  ASSERT_EQ(run({found("1234", "A", "A.jpg")}), "");
  const std::string html = page("supplier-1234.html");
  EXPECT_EQ(all(html, R"re(<h2>([^<]*)</h2>\n<p class="none">none</p>)re"),
            (std::vector<std::string>{"Pictures that cannot be shown", "A fix away",
                                      "To photograph", "Pictures no item uses"}));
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

}  // namespace
}  // namespace vx::pictures
