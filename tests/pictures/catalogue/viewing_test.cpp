// Whether the caller can show a picture file: told apart by content and name before any decoding,
// then by the decoder.
#include "pictures/catalogue/viewing.h"

#include <gtest/gtest.h>

namespace vx::pictures {
namespace {

// Decodes whatever ends in "whole", and says the rest is cut off; counts its calls.
class ScriptedCodec : public imaging::Codec {
 public:
  bool decode(std::string_view bytes, imaging::Size* size, std::string* why) override {
    ++decodes;
    if (bytes.ends_with("whole")) {
      *size = {1, 1};
      return true;
    }
    *why = "cut off";
    return false;
  }
  bool thumbnail(std::string_view, uint32_t, imaging::Encoded*, std::string*) override {
    return false;
  }
  bool to_png(std::string_view, imaging::Encoded*, std::string*) override { return false; }
  int decodes = 0;
};

constexpr char kJpeg[] = "\xFF\xD8\xFF\xE0";
constexpr char kPng[] = "\x89PNG\r\n\x1A\n";

TEST(Viewing, TellsWhyAPictureCannotBeShown) {
  const struct {
    const char* name;
    std::string bytes;
    const char* why;  // empty: viewable
    bool decoded;
  } cases[] = {
      {"AB12.jpg", std::string(kJpeg) + "whole", "", true},
      {"AB12.png", std::string(kPng) + "whole", "", true},
      {"ab12.JPG", std::string(kJpeg) + "whole", "", true},  // letter case aside
      {"AB12.jpg", "", "empty file", false},
      {"AB12.jpg", "Thumbs and notes, no picture", "not a picture", false},
      {"AB12.jpg", std::string(kPng) + "whole", "PNG content under a .jpg name", false},
      {"AB12.png", std::string(kJpeg) + "whole", "JPEG content under a .png name", false},
      {"AB12.png", "GIF89a whole", "GIF content under a .png name", false},
      {"AB12", std::string(kJpeg) + "whole", "JPEG content under a name without an extension",
       false},
      {"AB12.jpg", std::string(kJpeg) + "cut", "cut off", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " holding " + c.bytes);
    ScriptedCodec codec;
    const Viewing v = judge_picture(c.name, c.bytes, codec);
    EXPECT_EQ(v.viewable, *c.why == '\0');
    EXPECT_EQ(v.why, c.why);
    EXPECT_EQ(codec.decodes, c.decoded ? 1 : 0);
  }
}

}  // namespace
}  // namespace vx::pictures
