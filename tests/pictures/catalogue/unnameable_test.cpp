// A name the code page cannot spell, as Windows lists it: "?" in place of each character the code
// page lacks, the name itself in UTF-8 beside it. The caller cannot name such a file, so it is no
// item's picture and no near miss, and it is shown by its own name among the unused pictures. The
// listing seam gives such a name here, where every name is exact.
#include <gtest/gtest.h>

#include <filesystem>

#include "pictures/catalogue/catalogue.h"
#include "platform/platform.h"
#include "test_support.h"

namespace vx::pictures {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// "Ō" and "写真" in UTF-8.
constexpr char kO[] = "\xC5\x8C";
constexpr char kPhoto[] = "\xE5\x86\x99\xE7\x9C\x9F";

struct Report {
  std::vector<Item> items;
  Unused unused;
  Summary summary;
};

class Capture : public Sink {
 public:
  explicit Capture(Report* report) : report_(report) {}
  Status item(const Item& item) override {
    report_->items.push_back(item);
    return Status::ok();
  }
  Status finish(const Summary& summary, const Unused& unused) override {
    report_->summary = summary;
    report_->unused = unused;
    return Status::ok();
  }

 private:
  Report* report_;
};

class UnnameableTest : public ::testing::Test {
 protected:
  // The sample database: its item OS-1 (imerch record 3) has no picture in images\ssr\1234.
  void SetUp() override {
    fs::copy(fs::path(VX_FIXTURES_DIR) / ".." / ".." / "examples" / "db", db(),
             fs::copy_options::recursive);
  }
  void TearDown() override { platform::set_listing_fault(nullptr); }

  fs::path db() const { return dir_ / "db"; }

  // A file below images/ssr ("1234/OS-1.jpg") that the listing gives as not exact, with `utf8`
  // for its name.
  void unspelt(const std::string& file, const std::string& utf8) {
    write_file(db() / "images" / "ssr" / file, "\xFF\xD8\xFF picture");
    const std::string name = fs::path(file).filename().string();
    platform::set_listing_fault([name, utf8](std::string_view, auto& entries) {
      for (platform::FolderEntry& e : entries) {
        if (e.name != name) continue;
        e.exact = false;
        e.utf8 = utf8;
      }
    });
  }

  Report run() {
    Report report;
    const Status made = report_pictures(
        db().string(), [&] { return std::make_unique<Capture>(&report); }, nullptr);
    EXPECT_TRUE(made.is_ok()) << made.why();
    return report;
  }

  static const Item& os_1(const Report& report) {
    for (const Item& item : report.items) {
      if (item.reference == "OS-1") return item;
    }
    ADD_FAILURE() << "no item OS-1";
    return report.items.front();
  }

  TempDir dir_;
};

// Listed under the name OS-1's picture would have (the picture itself, a near miss of it, or the
// same name in another supplier's folder), a name the code page cannot spell is none of them.
TEST_F(UnnameableTest, MatchesNoReference) {
  const struct {
    const char* file;
    std::string utf8;
  } cases[] = {
      {"1234/OS-1.jpg", std::string(kO) + "S-1.jpg"},
      {"1234/OS-1.JPG", std::string(kO) + "S-1.JPG"},
      {"2001/OS-1.jpg", std::string(kO) + "S-1.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove_all(db() / "images" / "ssr");
    fs::copy(fs::path(VX_FIXTURES_DIR) / ".." / ".." / "examples" / "db" / "images" / "ssr",
             db() / "images" / "ssr", fs::copy_options::recursive);
    unspelt(c.file, c.utf8);
    const Report report = run();
    const Item& item = os_1(report);
    EXPECT_EQ(item.outcome, Outcome::kNoFile);
    EXPECT_EQ(item.picture, "");
    EXPECT_TRUE(item.near_misses.empty()) << item.near_misses.front().file;
    const std::string folder = fs::path(c.file).parent_path().string();
    EXPECT_EQ(report.unused.unnameable, std::vector<std::string>{ssr_path(folder, c.utf8)});
    EXPECT_EQ(report.unused.pictures, std::vector<std::string>{});
    EXPECT_EQ(report.summary.unused, 1u);
  }
}

// Whether it is a picture is read from its own name, not from the code page's spelling of it.
TEST_F(UnnameableTest, IsAPictureByItsOwnName) {
  const struct {
    const char* file;
    std::string utf8;
    uint64_t unnameable, other_files;
  } cases[] = {
      {"1234/??.jpg", std::string(kPhoto) + ".jpg", 1, 0},
      {"1234/notes?.jpg", "notes." + std::string(kPhoto), 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove_all(db() / "images" / "ssr" / "1234");
    unspelt(c.file, c.utf8);
    const Report report = run();
    EXPECT_EQ(report.unused.unnameable.size(), c.unnameable);
    EXPECT_EQ(report.summary.other_files, c.other_files);
    EXPECT_EQ(report.summary.unused, c.unnameable);
  }
}

}  // namespace
}  // namespace vx::pictures
