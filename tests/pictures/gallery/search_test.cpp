// The catalogue's search data: its strings safe in a script file whatever a table holds, its
// parts cut at their bound, and each entry linked to an element of a page that holds it, the
// items on a numbered page and of a blank reference too; a run's parts replace a larger earlier
// run's, and an unchanged run writes the same bytes.
#include "pictures/gallery/search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "gallery_fixture.h"
#include "report/utf8.h"

namespace vx::pictures {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

// A JavaScript string literal's text, as a script reads it: only the escapes js_string writes
// are known, any other fails the test.
std::string js_read(std::string_view literal) {
  EXPECT_TRUE(literal.size() >= 2 && literal.front() == '"' && literal.back() == '"') << literal;
  std::string text;
  for (size_t at = 1; at + 1 < literal.size(); ++at) {
    const char c = literal[at];
    if (c != '\\') {
      text += c;
      continue;
    }
    const char e = literal[++at];
    if (e == 'u') {
      const unsigned long code = std::stoul(std::string(literal.substr(at + 1, 4)), nullptr, 16);
      at += 4;
      if (code == 0x2028) {
        text += "\xE2\x80\xA8";
      } else if (code == 0x2029) {
        text += "\xE2\x80\xA9";
      } else {
        EXPECT_LT(code, 0x80ul) << literal;
        text += static_cast<char>(code);
      }
    } else {
      EXPECT_TRUE(e == '\\' || e == '"' || e == '\'') << literal;
      text += e;
    }
  }
  return text;
}

TEST(SearchText, IsEscapedForAStringInAScriptFile) {
  const struct {
    const char* what;
    std::string text;
    std::string literal;
  } cases[] = {
      {"plain", "Oak Sideboard", R"("Oak Sideboard")"},
      {"quotes", "6\" 'x'", R"("6\" \'x\'")"},
      {"a backslash", "a\\b", R"("a\\b")"},
      {"the end of a script", "</script><img onerror=x>",
       R"("\u003c/script\u003e\u003cimg onerror=x\u003e")"},
      {"a comment's start", "<!--", R"("\u003c!--")"},
      {"a line end, shown as the pages show it", "a\nb", R"("a\\x0Ab")"},
      {"a NUL and DEL", std::string("\0\x7F", 2), R"("\\x00\\x7F")"},
      {"U+2028 and U+2029", "a\xE2\x80\xA8z\xE2\x80\xA9", R"("a\u2028z\u2029")"},
      {"valid UTF-8 as it is", "caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"a byte outside UTF-8", "caf\xE9", R"("caf\\xE9")"},
      {"a sequence cut short", "\xE2\x80", R"("\\xE2\\x80")"},
      {"a backslash that reads as an escape", "\\x41", R"("\\x5Cx41")"},
      {"a C1 control character", "\xC2\x85", R"("\\xC2\\x85")"},
      {"nothing", "", R"("")"},
  };
  for (const auto& c : cases) EXPECT_EQ(js_string(c.text), c.literal) << c.what;
}

// Every byte, alone and after a lead byte: the literal holds nothing a script file could take
// for more than a string, is valid UTF-8, and reads back as the text the pages show.
TEST(SearchText, NoByteLeavesTheString) {
  for (int b = 0; b < 256; ++b) {
    for (const std::string& text :
         {std::string(1, static_cast<char>(b)), "\xE2\x80" + std::string(1, static_cast<char>(b)),
          "\xC3" + std::string(1, static_cast<char>(b))}) {
      const std::string literal = js_string(text);
      SCOPED_TRACE(literal);
      EXPECT_EQ(js_read(literal), report::visible_text(text));
      for (size_t at = 0; at < literal.size();) {
        const size_t n = report::utf8_length(std::string_view(literal).substr(at));
        ASSERT_GT(n, 0u);
        const auto first = static_cast<unsigned char>(literal[at]);
        EXPECT_TRUE(first >= 0x20 && first != 0x7F && first != '<' && first != '>');
        EXPECT_NE(literal.compare(at, 3, "\xE2\x80\xA8"), 0);
        EXPECT_NE(literal.compare(at, 3, "\xE2\x80\xA9"), 0);
        at += n;
      }
      // A quote inside is escaped: the literal ends only at its end.
      for (size_t at = 1; at + 1 < literal.size(); ++at) {
        if (literal[at] == '\\') {
          ++at;
        } else {
          EXPECT_NE(literal[at], '"');
        }
      }
    }
  }
}

// The parts written, by number.
struct Written {
  std::vector<std::pair<size_t, std::string>> parts;
  SearchParts::Write write() {
    return [this](size_t number, std::string_view script) {
      parts.emplace_back(number, std::string(script));
      return Status::ok();
    };
  }
};

// The parts of `items` items of two pages of supplier 1234, under `bound`.
std::vector<std::pair<size_t, std::string>> parts_of(size_t items, size_t bound) {
  Written written;
  SearchParts parts(written.write(), bound);
  for (size_t k = 0; k < items; ++k) {
    const std::string n = std::to_string(1000 + k);
    const std::string page = k < items / 2 ? "supplier-1234.html" : "supplier-1234.p2.html";
    const std::string anchor = "i-imerch-" + n;
    const std::string code = "C" + n;
    const std::string desc = "Desc " + code, ref = "R" + code, file = ref + ".jpg";
    parts.add({page, anchor, code, desc, ref, "1234", "Widget Co", file});
  }
  parts.finish();
  EXPECT_TRUE(parts.status().is_ok());
  EXPECT_EQ(parts.parts(), written.parts.size());
  return written.parts;
}

// A part of two entries whose size is exactly the bound holds both; a byte less, and the second
// goes on to a part of its own.
TEST(SearchParts, APartIsCutPastItsBound) {
  const auto one = parts_of(2, size_t{1} << 20);
  ASSERT_EQ(one.size(), 1u);
  const size_t whole = one[0].second.size();
  EXPECT_EQ(parts_of(2, whole), one);
  const auto cut = parts_of(2, whole - 1);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].first, 1u);
  EXPECT_EQ(cut[1].first, 2u);
  for (const auto& [number, script] : cut) EXPECT_LE(script.size(), whole - 1) << number;
  EXPECT_TRUE(
      cut[0].second.starts_with("vxSearchPart(1,[\"supplier-1234.html\"],[[\"1234\","
                                "\"Widget Co\"]],[\n[0,0,\"i-imerch-1000\",\"C1000\","));
  // The second part names its page and supplier again, as it is read alone.
  EXPECT_EQ(cut[1].second,
            "vxSearchPart(2,[\"supplier-1234.p2.html\"],[[\"1234\",\"Widget Co\"]],[\n"
            "[0,0,\"i-imerch-1001\",\"C1001\",\"Desc C1001\",\"RC1001\",\"RC1001.jpg\"]\n]);\n");
}

// Many entries: every part within its bound (past the ninth, whose number is longer too), the
// parts numbered from 1 on, every entry in one of them, in order.
TEST(SearchParts, EveryPartIsWithinItsBoundAndNoEntryIsLost) {
  const size_t bound = 400;
  const auto parts = parts_of(100, bound);
  ASSERT_GT(parts.size(), 10u);
  std::string anchors;
  for (size_t k = 0; k < parts.size(); ++k) {
    EXPECT_EQ(parts[k].first, k + 1);
    EXPECT_LE(parts[k].second.size(), bound) << parts[k].first;
    EXPECT_TRUE(parts[k].second.starts_with("vxSearchPart(" + std::to_string(k + 1) + ",["));
    EXPECT_TRUE(parts[k].second.ends_with("\n]);\n"));
    for (const std::string& a : all(parts[k].second, R"re("(i-imerch-\d+)")re")) anchors += a + " ";
  }
  std::string expected;
  for (size_t k = 0; k < 100; ++k) expected += "i-imerch-" + std::to_string(1000 + k) + " ";
  EXPECT_EQ(anchors, expected);
}

// An entry longer than the bound alone still has a part, its own; none is ever empty.
TEST(SearchParts, AnEntryPastTheBoundAloneHasAPartOfItsOwn) {
  const auto parts = parts_of(3, 10);
  ASSERT_EQ(parts.size(), 3u);
  for (const auto& [number, script] : parts) {
    EXPECT_EQ(all(script, R"re("(i-imerch-\d+)")re").size(), 1u) << number;
  }
  EXPECT_TRUE(parts_of(0, 10).empty());
}

// A part that cannot be written stops the search's writing: no later part is tried.
TEST(SearchParts, AFailedPartIsTheLast) {
  size_t tried = 0;
  SearchParts parts(
      [&](size_t, std::string_view) {
        ++tried;
        return Status::failed("disk full");
      },
      10);
  const std::string page = "supplier-1.html";
  for (const std::string anchor : {"i-imerch-1", "i-imerch-2", "i-imerch-3"}) {
    parts.add({page, anchor, "C", "D", "R", "1", "", "R.jpg"});
  }
  parts.finish();
  EXPECT_EQ(tried, 1u);
  EXPECT_EQ(parts.status().why(), "disk full");
}

// The entries of the site's parts: page, anchor and code, in order.
struct Hit {
  std::string page, anchor, code, description;
};
std::vector<Hit> hits_of(const fs::path& site) {
  std::vector<Hit> hits;
  for (size_t n = 1; fs::exists(site / search_part_file(n)); ++n) {
    const std::string script = read_file(site / search_part_file(n));
    const std::regex head(R"re(^vxSearchPart\((\d+),\[([^\]]*)\])re");
    std::smatch m;
    EXPECT_TRUE(std::regex_search(script, m, head)) << script.substr(0, 200);
    if (m.empty()) break;
    EXPECT_EQ(m[1], std::to_string(n));
    std::vector<std::string> pages = all(m[2], R"re("([^"]*)")re");
    const std::regex entry(R"re(\n,?\[(\d+),\d+,"([^"]*)","([^"]*)","((?:[^"\\]|\\.)*)")re");
    const std::string rest = "\n" + script.substr(script.find("[\n") + 1);
    for (std::sregex_iterator e(rest.begin(), rest.end(), entry), end; e != end; ++e) {
      hits.push_back({pages.at(std::stoul((*e)[1])), (*e)[2], (*e)[3], (*e)[4]});
    }
  }
  return hits;
}

// Each item of the site is in the search, linked to its own card or row: on a supplier's later
// numbered page, and on the blank references' page for an item of a blank reference.
TEST_F(GalleryTest, EachItemOfTheSearchLeadsToItsCard) {
  std::vector<Item> items;
  picture("1234/A.jpg", testing::jpeg("a"));
  items.push_back(found("1234", "A", "A.jpg"));
  for (size_t k = 0; k < kGalleryPageEntries + 5; ++k) {
    items.push_back(without("2001", "P" + std::to_string(k)));
  }
  Item blank = without("2001", "B1");
  blank.reference.clear();
  blank.expected.clear();
  blank.outcome = Outcome::kBlankReference;
  items.push_back(blank);
  ASSERT_EQ(run(items, {}, {}), "");
  const std::vector<Hit> hits = hits_of(site());
  ASSERT_EQ(hits.size(), items.size());
  std::map<std::string, std::string> page_of_code;
  for (const Hit& h : hits) {
    page_of_code[h.code] = h.page;
    const std::string html = page(h.page);
    const size_t at = html.find(" id=\"" + h.anchor + "\"");
    ASSERT_NE(at, std::string::npos) << h.page << "#" << h.anchor;
    // The code shown there is the item's, before the next card or row begins.
    const size_t code = html.find("class=\"code\">" + h.code + "<", at);
    EXPECT_LT(code, html.find(" id=\"", at + 1)) << h.page << "#" << h.anchor;
  }
  EXPECT_EQ(page_of_code["A"], "supplier-1234.html");
  EXPECT_EQ(page_of_code["P0"], "supplier-2001.html");
  EXPECT_EQ(page_of_code["P" + std::to_string(kGalleryPageEntries + 4)], "supplier-2001.p2.html");
  EXPECT_EQ(page_of_code["B1"], "blank-references.html");
  // The index says how many parts there are and holds none of their entries.
  const std::string index = page("index.html");
  EXPECT_NE(index.find("data-parts=\"1\""), std::string::npos);
  EXPECT_EQ(index.find("Item P0"), std::string::npos);
  EXPECT_NE(index.find("<noscript>"), std::string::npos);
}

// A stranger's description stays a string in the part, shown as it is on the card.
TEST_F(GalleryTest, AStrangersTextStaysAString) {
  Item odd = without("1234", "X");
  odd.description = "</script><img src=x onerror=alert(1)>\xE2\x80\xA8\"'\\\xE9";
  ASSERT_EQ(run({odd}), "");
  const std::string script = read_file(site() / search_part_file(1));
  EXPECT_EQ(script.find("</script"), std::string::npos);
  EXPECT_EQ(script.find("<img"), std::string::npos);
  EXPECT_EQ(script.find("\xE2\x80\xA8"), std::string::npos);
  const std::vector<Hit> hits = hits_of(site());
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(js_read("\"" + hits[0].description + "\""), report::visible_text(odd.description));
}

// Parts enough for a larger run, then one: the larger run's later parts go; the same items
// again write the same bytes.
TEST_F(GalleryTest, ALargerEarlierRunsPartsGoAndTheSameRunWritesTheSameBytes) {
  std::vector<Item> many;
  while (!fs::exists(site() / search_part_file(2))) {
    for (size_t k = 0; k < 500; ++k) many.push_back(without("1234", "M" + std::to_string(k)));
    ASSERT_EQ(run(many), "");
  }
  size_t parts = 2;
  while (fs::exists(site() / search_part_file(parts + 1))) ++parts;
  EXPECT_NE(page("index.html").find("data-parts=\"" + std::to_string(parts) + "\""),
            std::string::npos);
  EXPECT_EQ(hits_of(site()).size(), many.size());
  record_ = 0;
  const std::vector<Item> one = {without("1234", "only")};
  ASSERT_EQ(run(one), "");
  const std::string first = read_file(site() / search_part_file(1));
  EXPECT_FALSE(fs::exists(site() / search_part_file(2)));
  EXPECT_NE(page("index.html").find("data-parts=\"1\""), std::string::npos);
  ASSERT_EQ(hits_of(site()).size(), 1u);
  record_ = 0;
  ASSERT_EQ(run(one), "");
  EXPECT_EQ(read_file(site() / search_part_file(1)), first);
  // No item at all: no part, and the search's folder gone with them.
  ASSERT_EQ(run({}), "");
  EXPECT_FALSE(fs::exists(site() / "search"));
}

}  // namespace
}  // namespace vx::pictures
