// A near miss of another picture format is offered for conversion only when the converter decodes
// it. The converter's verdict on the picture leaves the near miss for a person; a failure of this
// machine (no memory, no imaging module) is no verdict, and the report made around it fails,
// naming the picture.
#include <gtest/gtest.h>

#include <filesystem>

#include "imaging/imaging.h"
#include "pictures/catalogue/catalogue.h"
#include "test_support.h"

namespace vx::pictures {
namespace {

namespace fs = std::filesystem;

// Fails every decode with the words it is given.
class FailingCodec : public imaging::Codec {
 public:
  explicit FailingCodec(std::string why) : why_(std::move(why)) {}
  bool decode(std::string_view, imaging::Size*, std::string* why) override {
    *why = why_;
    return false;
  }
  bool thumbnail(std::string_view, uint32_t, imaging::Encoded*, std::string* why) override {
    *why = why_;
    return false;
  }
  bool to_png(std::string_view, imaging::Encoded*, std::string* why) override {
    *why = why_;
    return false;
  }

 private:
  std::string why_;
};

// Keeps the fixes of the near misses.
class Fixes : public Sink {
 public:
  explicit Fixes(std::vector<Fix>* fixes) : fixes_(fixes) {}
  Status item(const Item& item) override {
    for (const NearMissFile& n : item.near_misses) fixes_->push_back(n.fix);
    return Status::ok();
  }
  Status finish(const Summary&, const Unused&) override { return Status::ok(); }

 private:
  std::vector<Fix>* fixes_;
};

TEST(ConversionJudged, ThePicturesVerdictOrThisMachinesFailure) {
  const struct {
    const char* codec_says;
    const char* fix_why;  // of the near miss left for a person
    const char* failure;  // of the report; empty: made
  } kCases[] = {
      {"damaged: bad block", "it cannot be decoded (damaged: bad block): a conversion would fail",
       ""},
      {"not decoded here: out of memory",
       "it cannot be decoded (not decoded here: out of memory): a conversion would fail",
       "images\\ssr\\1234\\OS-1.gif: not decoded here: out of memory (the report does not say "
       "whether such pictures are whole)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.codec_says);
    testing::TempDir dir;
    const fs::path db = dir.path() / "db";
    fs::copy(fs::path(VX_FIXTURES_DIR) / ".." / ".." / "examples" / "db", db,
             fs::copy_options::recursive);
    // Item OS-1 (imerch record 3, supplier 1234) has no picture; a GIF of its name is a near miss.
    fs::copy_file(fs::path(VX_FIXTURES_DIR) / "imaging" / "photo.gif",
                  db / "images" / "ssr" / "1234" / "OS-1.gif");
    FailingCodec converter(c.codec_says);
    std::vector<Fix> fixes;
    const Status made = report_pictures(
        db.string(), [&] { return std::make_unique<Fixes>(&fixes); }, nullptr, nullptr, &converter);
    EXPECT_EQ(made.why(), c.failure);
    ASSERT_EQ(fixes.size(), 1u);
    EXPECT_EQ(fixes[0].kind, FixKind::kLeft);
    EXPECT_EQ(fixes[0].why, c.fix_why);
  }
}

}  // namespace
}  // namespace vx::pictures
