// HTML text and the links of a site opened from a folder: escaping, percent-encoding, and the URL
// from the output folder to the database on POSIX and on Windows.
#include "report/html.h"

#include <gtest/gtest.h>

namespace vx::report {
namespace {

TEST(Html, TextIsEscaped) {
  EXPECT_EQ(html_text("a<b>&\"c'\xC3\xA9"), "a&lt;b&gt;&amp;&quot;c&#39;\xC3\xA9");
  EXPECT_EQ(html_text("&amp;"), "&amp;amp;");
  // The pages are UTF-8: a byte that is not, and a control character, are shown as \xHH.
  EXPECT_EQ(html_text("caf\xE9"), "caf\\xE9");
  EXPECT_EQ(html_text("a\x1B[1m\nb<"), "a\\x1B[1m\\x0Ab&lt;");
  EXPECT_EQ(html_text(std::string("\0", 1)), "\\x00");
}

TEST(Html, NamesArePercentEncoded) {
  // On POSIX a name's bytes are its URL bytes.
  EXPECT_EQ(url_part("AB-12_x.~jpg"), "AB-12_x.~jpg");
  EXPECT_EQ(url_part("Q\"<1 #?%&/\xE9.jpg"), "Q%22%3C1%20%23%3F%25%26%2F%E9.jpg");
  EXPECT_EQ(url_path("images\\ssr\\2001\\A B.jpg"), "images/ssr/2001/A%20B.jpg");
}

TEST(Html, FolderUrlFromTheOutputToTheDatabase) {
  const platform::CurrentDir posix{'\0', "\\home\\shop"};
  const platform::CurrentDir windows{'C', "\\shop\\work"};
  const struct {
    platform::CurrentDir current;
    const char* output;
    const char* db;
    const char* url;
  } cases[] = {
      {posix, "site", "db", "../db/"},
      {posix, "/tmp/site", "/home/shop/db", "../../home/shop/db/"},
      {posix, "/tmp/site/", "/tmp/site", "./"},
      {posix, "site/sub", ".", "../../"},
      {posix, "a/../site", "./db/./", "../db/"},
      {posix, "/", "/x y", "x%20y/"},
      {posix, "/../..", "/db", "db/"},           // ".." at the root stays there
      {posix, "site", "C:\\db", "../C%3A/db/"},  // a name like any other on POSIX
      {windows, "site", "..\\db", "../../db/"},
      {windows, "C:\\out", "c:\\Shop\\db", "../Shop/db/"},
      {windows, "\\out", "C:\\db", "../db/"},
      {windows, "D:\\out", "C:\\shop\\db", "file:///C:/shop/db/"},
      {windows, "site", "\\\\server\\share\\db", "file://server/share/db/"},
      {windows, "\\\\server\\share\\out", "\\\\SERVER\\share\\db", "../db/"},
      {windows, "site", "D:db", "file:///D:/db/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(folder_url(absolute_path(c.output, c.current), absolute_path(c.db, c.current)), c.url)
        << c.output << " -> " << c.db;
  }
}

// The database's full path on a page, as the system spells it.
TEST(Html, ShownPathAsTheSystemSpellsIt) {
  const platform::CurrentDir posix{'\0', "\\home\\shop"};
  const platform::CurrentDir windows{'C', "\\shop\\work"};
  const struct {
    platform::CurrentDir current;
    const char* path;
    const char* shown;
  } cases[] = {
      {posix, "db", "/home/shop/db"},
      {posix, "/", "/"},
      {posix, "../x/./y/", "/home/x/y"},
      {windows, "db", "C:\\shop\\work\\db"},
      {windows, "D:\\", "D:\\"},
      {windows, "\\\\server\\share\\db", "\\\\server\\share\\db"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown_path(absolute_path(c.path, c.current)), c.shown) << c.path;
  }
}

}  // namespace
}  // namespace vx::report
