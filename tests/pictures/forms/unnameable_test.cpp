// A name the code page cannot spell (on Windows, listed with "?" in place of each character the
// code page lacks) is shown among the unused pictures by its own name in UTF-8, apart, saying why.
#include <gtest/gtest.h>

#include "pictures/forms/forms.h"

namespace vx::pictures {
namespace {

// "写真" in UTF-8.
constexpr char kPhoto[] = "\xE5\x86\x99\xE7\x9C\x9F";

// The text and JSON forms name it in UTF-8, and say why it is apart.
TEST(Unnameable, TheTextAndJsonFormsShowItsOwnName) {
  Unused unused;
  unused.pictures = {ssr_path("1234", "old.jpg")};
  unused.unnameable = {ssr_path("1234", std::string(kPhoto) + ".jpg")};
  Summary summary;
  summary.unused = 2;

  ::testing::internal::CaptureStdout();
  const Status text_written = text_report("db", false)->finish(summary, unused);
  const std::string text = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(text.find("\nUnused pictures:\n  images\\ssr\\1234\\old.jpg\n  images\\ssr\\1234\\" +
                      std::string(kPhoto) +
                      ".jpg  (a name outside the code page: the shop's program cannot name "
                      "this file)\n"),
            std::string::npos)
      << text;

  ::testing::internal::CaptureStdout();
  const Status json_written = json_report("db", false)->finish(summary, unused);
  const std::string json = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(json.find("\"unused\": [\n  \"images\\\\ssr\\\\1234\\\\old.jpg\"\n], "
                      "\"unused_outside_code_page\": [\n  \"images\\\\ssr\\\\1234\\\\" +
                      std::string(kPhoto) + ".jpg\"\n]"),
            std::string::npos)
      << json;
  EXPECT_TRUE(text_written.is_ok()) << text_written.why();
  EXPECT_TRUE(json_written.is_ok()) << json_written.why();
}

}  // namespace
}  // namespace vx::pictures
