// A table's text decoded by its code page: each page's edge bytes, the bytes a page leaves
// undefined, the language driver bytes, and which code page a table is read in.
#include "report/code_page.h"

#include <gtest/gtest.h>

namespace vx::report {
namespace {

std::string decoded(int number, std::string_view bytes) {
  const CodePage* page = find_code_page(number);
  if (page == nullptr) return "(no code page " + std::to_string(number) + ")";
  return decode_text(bytes, *page);
}

TEST(CodePage, EdgeBytesOfEachPage) {
  // 0x80 and 0x9F close the range the ISO pages leave to controls, 0xA0 and 0xFF open and close
  // the upper half; U+FFFD where the page defines nothing.
  const struct {
    int page;
    const char* bytes;
    const char* text;
  } cases[] = {
      {437, "\x80\x9F\xA0\xFF", "\u00C7\u0192\u00E1\u00A0"},
      {850, "\x80\x9F\xA0\xFF", "\u00C7\u0192\u00E1\u00A0"},
      {852, "\x80\x9F\xA0\xFF", "\u00C7\u010D\u00E1\u00A0"},
      {866, "\x80\x9F\xA0\xFF", "\u0410\u042F\u0430\u00A0"},
      {1250, "\x80\x9F\xA0\xFF", "\u20AC\u017A\u00A0\u02D9"},
      {1251, "\x80\x9F\xA0\xFF", "\u0402\u045F\u00A0\u044F"},
      {1252, "\x80\x9F\xA0\xFF", "\u20AC\u0178\u00A0\u00FF"},
      {1253, "\x80\x9F\xA0\xFF", "\u20AC\uFFFD\u00A0\uFFFD"},
      {1254, "\x80\x9F\xA0\xFF", "\u20AC\u0178\u00A0\u00FF"},
      {1257, "\x80\x9F\xA0\xFF", "\u20AC\uFFFD\u00A0\u02D9"},
      // Each byte 1252 leaves undefined, and its neighbours, which it defines.
      {1252, "\x81\x8D\x8F\x90\x9D", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {1252, "\x82\x8E\x9E", "\u201A\u017D\u017E"},
      {1251, "\x98", "\uFFFD"},
      {1250, "\x81\x83\x88\x90\x98", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      // A word in each family of pages: "café", "Ж", "č".
      {1252, "caf\xE9", "caf\u00E9"},
      {850, "caf\x82", "caf\u00E9"},
      {866, "\x86", "\u0416"},
      {1251, "\xC6", "\u0416"},
      {852, "\x9F", "\u010D"},
      {1250, "\xE8", "\u010D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " " + c.bytes);
    EXPECT_EQ(decoded(c.page, c.bytes), c.text);
  }
}

TEST(CodePage, TheLowerHalfIsAsciiInEveryPage) {
  std::string ascii;
  for (int b = 0; b < 0x80; ++b) ascii += static_cast<char>(b);
  for (size_t k = 0; k < kCodePageCount; ++k) {
    SCOPED_TRACE(kCodePages[k].number);
    EXPECT_EQ(decode_text(ascii, kCodePages[k]), ascii);
  }
}

TEST(CodePage, TheNumbersWeRead) {
  EXPECT_EQ(code_page_numbers(), "437, 850, 852, 866, 1250, 1251, 1252, 1253, 1254, 1257");
  for (int number : {0, 1, 65001, 1255, 28591, -1252}) {
    EXPECT_EQ(find_code_page(number), nullptr) << number;
  }
}

TEST(CodePage, LanguageDriverBytes) {
  const struct {
    uint8_t driver;
    int page;
  } cases[] = {
      {0x01, 437},
      {0x02, 850},
      {0x03, 1252},
      {0x26, 866},
      {0x37, 850},
      {0x57, 1252},
      {0x64, 852},
      {0x65, 866},
      {0xC8, 1250},
      {0xC9, 1251},
      {0xCA, 1254},
      {0xCB, 1253},
      {0xCC, 1257},
      // None named, and bytes that name a code page we have no table for (Macintosh, Japanese
      // Windows, Nordic MS-DOS) or none at all.
      {0x00, 0},
      {0x04, 0},
      {0x7B, 0},
      {0x66, 0},
      {0xFF, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(code_page_of_driver(c.driver), c.page) << static_cast<int>(c.driver);
  }
}

TEST(CodePage, WhichPageATableIsReadIn) {
  const struct {
    int chosen;
    uint8_t driver;
    int page;
  } cases[] = {
      {0, 0x00, kDefaultCodePage},  // none named: the ANSI code page
      {0, 0x04, kDefaultCodePage},  // one we cannot read: the same
      {0, 0x65, 866},               // the header's
      {1251, 0x65, 1251},           // the user's, over the header's
      {437, 0x00, 437},
      {65001, 0x02, 850},  // a number we have no table for is no choice
  };
  for (const auto& c : cases) {
    EXPECT_EQ(table_code_page(c.chosen, c.driver).number, c.page)
        << c.chosen << " " << static_cast<int>(c.driver);
  }
}

}  // namespace
}  // namespace vx::report
