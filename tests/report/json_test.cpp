// JSON strings a strict reader takes, whatever bytes they hold.
#include "report/json.h"

#include <gtest/gtest.h>

namespace vx::report {
namespace {

TEST(Json, StringsForAStrictReader) {
  const struct {
    std::string bytes;
    const char* json;
  } cases[] = {
      {"plain", "\"plain\""},
      {"q\"uote", "\"q\\\"uote\""},
      {"images\\ssr\\2001\\AB12.jpg", "\"images\\\\ssr\\\\2001\\\\AB12.jpg\""},
      {"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
      {std::string("\0\x01\x1B\x1F\x7F", 5), "\"\\u0000\\u0001\\u001b\\u001f\\u007f\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      // Not UTF-8: the byte as the text \xE9, its backslash escaped for JSON.
      {"caf\xE9", "\"caf\\\\xE9\""},
      {"\\xE9", "\"\\\\x5CxE9\""},
      {"\xED\xA0\x80", "\"\\\\xED\\\\xA0\\\\x80\""},  // never a lone surrogate
      {"a\xE2\x80\xA8"
       "b\xE2\x80\xA9",
       "\"a\\u2028b\\u2029\""},
      {"\xE2\x80\xA7", "\"\xE2\x80\xA7\""},  // U+2027 is no line end
      {"\xC2\x9B", "\"\xC2\x9B\""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_string(c.bytes), c.json) << c.bytes;
}

}  // namespace
}  // namespace vx::report
