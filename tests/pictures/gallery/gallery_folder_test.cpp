// The gallery's pages written into place: a run whose page write fails at any point leaves every
// page of the earlier run whole, and no part of a page behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "counting_codec.h"
#include "pictures/gallery/gallery.h"
#include "platform/platform.h"
#include "test_support.h"

namespace vx::pictures {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

// Makes a gallery of one item per supplier, its description `words`; the failure, if any.
std::string make_gallery(const fs::path& site, const std::vector<std::string>& suppliers,
                         const std::string& words) {
  testing::CountingCodec codec;
  const std::unique_ptr<Sink> sink =
      gallery_report("db", {site.string(), "../db/", "/db", "today"}, codec, nullptr);
  Summary summary;
  uint64_t record = 0;
  for (const std::string& supplier : suppliers) {
    Item item;
    item.table = kTables[0];
    item.record = ++record;
    item.code = "C" + supplier;
    item.description = words;
    item.supplier = supplier;
    item.reference = "R" + supplier;
    item.expected = ssr_path(supplier, "R" + supplier + ".jpg");
    item.outcome = Outcome::kNoFile;
    ++summary.items;
    if (Status taken = sink->item(item); !taken.is_ok()) return taken.why();
  }
  return sink->finish(summary, Unused{}).why();
}

std::map<std::string, std::string> pages(const fs::path& site) {
  std::map<std::string, std::string> found;
  for (const auto& e : fs::directory_iterator(site)) {
    found[e.path().filename().string()] = e.is_directory() ? "/" : read_file(e.path());
  }
  return found;
}

TEST(GalleryPages, AFailedWriteLeavesTheEarlierPagesWhole) {
  TempDir dir;
  const fs::path site = dir / "site";
  ASSERT_EQ(make_gallery(site, {"1", "2"}, "first run"), "");
  const auto earlier = pages(site);
  // The mark, the index, two supplier pages, the items to photograph and the thumbnails' folder.
  ASSERT_EQ(earlier.size(), 6u);

  // Each write of the second run cut short in turn, after some of its bytes.
  for (int failing = 0;; ++failing) {
    SCOPED_TRACE("write " + std::to_string(failing) + " cut short");
    int writes = 0;
    bool cut = false;
    platform::set_write_fault([&](std::string_view rest) -> std::ptrdiff_t {
      if (writes++ != failing) return static_cast<std::ptrdiff_t>(rest.size());
      cut = true;
      return -1;
    });
    const std::string failure = make_gallery(site, {"1", "2"}, "second run");
    platform::set_write_fault(nullptr);
    if (!cut) {
      EXPECT_EQ(failure, "");
      break;
    }
    EXPECT_NE(failure.find(": cannot be written (a write failed"), std::string::npos) << failure;
    // Each page is the earlier one or the new one, whole; no part of a page is left.
    const auto now = pages(site);
    EXPECT_EQ(now.size(), earlier.size());
    for (const auto& [name, bytes] : now) {
      ASSERT_TRUE(earlier.contains(name)) << name;
      if (bytes != earlier.at(name)) {
        EXPECT_NE(bytes.find("second run"), std::string::npos) << name;
        EXPECT_TRUE(bytes.ends_with("</html>\n")) << name;
      }
    }
  }
}

}  // namespace
}  // namespace vx::pictures
