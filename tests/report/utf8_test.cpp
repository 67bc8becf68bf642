// Bytes of unknown encoding made valid UTF-8: where a sequence is valid and where it is not, the
// visible escapes, and that every byte comes back.
#include "report/utf8.h"

#include <gtest/gtest.h>

#include <cctype>

namespace vx::report {
namespace {

// What a reader does with utf8_text's output: each \xHH back to the byte HH.
std::string read_back(std::string_view text) {
  std::string out;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text.substr(at, 2) == "\\x" && at + 3 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[at + 2])) &&
        std::isxdigit(static_cast<unsigned char>(text[at + 3])) &&
        !std::islower(static_cast<unsigned char>(text[at + 2])) &&
        !std::islower(static_cast<unsigned char>(text[at + 3]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(at + 2, 2)), nullptr, 16));
      at += 3;
    } else {
      out += text[at];
    }
  }
  return out;
}

bool valid_utf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t length = utf8_length(text.substr(at));
    if (length == 0) return false;
    at += length;
  }
  return true;
}

TEST(Utf8, SequenceLengthsAtTheirBounds) {
  const struct {
    const char* bytes;
    size_t length;
  } cases[] = {
      {"A", 1},
      {"\x7F", 1},
      {"\xC2\x80", 2},          // U+0080, the first of two bytes
      {"\xC1\xBF", 0},          // U+007F overlong
      {"\xDF\xBF", 2},          // U+07FF
      {"\xE0\xA0\x80", 3},      // U+0800
      {"\xE0\x9F\xBF", 0},      // U+07FF overlong
      {"\xED\x9F\xBF", 3},      // U+D7FF
      {"\xED\xA0\x80", 0},      // U+D800, a surrogate
      {"\xED\xBF\xBF", 0},      // U+DFFF
      {"\xEE\x80\x80", 3},      // U+E000
      {"\xEF\xBF\xBF", 3},      // U+FFFF
      {"\xF0\x90\x80\x80", 4},  // U+10000
      {"\xF0\x8F\xBF\xBF", 0},  // U+FFFF overlong
      {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF
      {"\xF4\x90\x80\x80", 0},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 0},
      {"\xFF", 0},
      {"\x80", 0},       // a continuation alone
      {"\xE9", 0},       // Latin-1's é
      {"\xE9t\xE9", 0},  // ... before ASCII
      {"\xE2\x82", 0},   // cut short
      {"\xC3\xA9", 2},   // é
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_length(c.bytes), c.length) << c.bytes;
}

TEST(Utf8, TextEscapesOnlyWhatIsNotUtf8) {
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"caf\xE9", "caf\\xE9"},
      {"\xE2\x82", "\\xE2\\x82"},
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"images\\ssr\\2001\\AB12.jpg", "images\\ssr\\2001\\AB12.jpg"},
      // A backslash that would read as an escape is one; one that would not stays itself.
      {"\\xE9", "\\x5CxE9"},
      {"\\x0A", "\\x5Cx0A"},
      {"\\xe9", "\\xe9"},
      {"\\xG9", "\\xG9"},
      {"\\xE", "\\xE"},
      {"\\x", "\\x"},
      {"\\", "\\"},
      {"\\\\xE9", "\\\\x5CxE9"},
      // Control characters are UTF-8: this form leaves them to the escaping after it.
      {"a\x1B[31m\n\t\r\x7F", "a\x1B[31m\n\t\r\x7F"},
      {"\xC2\x9B", "\xC2\x9B"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_text(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(read_back(utf8_text(c.bytes)), c.bytes) << c.bytes;
  }
}

TEST(Utf8, ASentenceKeepsItsOwnEscapes) {
  EXPECT_EQ(utf8_text("holds \"\\xE9\"", Backslash::kAsIs), "holds \"\\xE9\"");
  EXPECT_EQ(utf8_text("holds \xE9", Backslash::kAsIs), "holds \\xE9");
}

TEST(Utf8, VisibleTextShowsEveryControl) {
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {
      {"\x1B[2J", "\\x1B[2J"},
      {"bell\a", "bell\\x07"},
      {"a\nb", "a\\x0Ab"},
      {"a\r\n", "a\\x0D\\x0A"},
      {"a\tb", "a\\x09b"},
      {"\x1F \x7F", "\\x1F \\x7F"},
      {"\xC2\x9B"
       "1m",
       "\\xC2\\x9B1m"},  // U+009B, the eight-bit CSI
      {"\xC2\x80", "\\xC2\\x80"},
      {"\xC2\x9F", "\\xC2\\x9F"},
      {"\xC2\xA0", "\xC2\xA0"},  // U+00A0 is a character
      {"caf\xE9", "caf\\xE9"},
      {"\\xE9", "\\x5CxE9"},
      {"images\\ssr\\2001\\ab12.jpg", "images\\ssr\\2001\\ab12.jpg"},
      {"\xE2\x80\xA8", "\xE2\x80\xA8"},
      // What turns the text around on a screen, and its neighbours, which do not.
      {"ab\xE2\x80\xAEgpj.exe", "ab\\xE2\\x80\\xAEgpj.exe"},  // U+202E
      {"\xE2\x80\xAA", "\\xE2\\x80\\xAA"},                    // U+202A
      {"\xE2\x80\xA9", "\xE2\x80\xA9"},                       // U+2029
      {"\xE2\x80\xAF", "\xE2\x80\xAF"},                       // U+202F
      {"\xE2\x81\xA6", "\\xE2\\x81\\xA6"},                    // U+2066
      {"\xE2\x81\xA9", "\\xE2\\x81\\xA9"},                    // U+2069
      {"\xE2\x81\xA5", "\xE2\x81\xA5"},                       // U+2065
      {"\xE2\x81\xAA", "\xE2\x81\xAA"},                       // U+206A
      {"\xE2\x80\x8E", "\\xE2\\x80\\x8E"},                    // U+200E
      {"\xE2\x80\x8D", "\xE2\x80\x8D"},                       // U+200D
      {"\xD8\x9C", "\\xD8\\x9C"},                             // U+061C
  };
  for (const auto& c : cases) {
    EXPECT_EQ(visible_text(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(read_back(visible_text(c.bytes)), c.bytes) << c.bytes;
  }
  EXPECT_EQ(visible_text(std::string("a\0b", 3)), "a\\x00b");
}

TEST(Utf8, EveryByteComesBackAndTheTextIsValid) {
  // Each byte alone, after a backslash, after "\x", and each pair of bytes from the edges.
  const std::string edges = std::string("\0\x1B\\xA0\x7F\x80\xBF\xC2\xE0\xED\xF0\xF4\xFF", 15);
  std::vector<std::string> inputs;
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    inputs.push_back(one);
    inputs.push_back("\\" + one);
    inputs.push_back("\\x" + one + "0");
  }
  for (char a : edges) {
    for (char b : edges) inputs.push_back(std::string{a, b});
  }
  for (const std::string& in : inputs) {
    for (const std::string& out : {utf8_text(in), visible_text(in)}) {
      EXPECT_TRUE(valid_utf8(out)) << out;
      EXPECT_EQ(read_back(out), in) << out;
    }
    for (char c : visible_text(in)) {
      const auto b = static_cast<unsigned char>(c);
      EXPECT_FALSE(b < 0x20 || b == 0x7F) << visible_text(in);
    }
  }
}

}  // namespace
}  // namespace vx::report
