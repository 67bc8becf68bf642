// Index files in the other forms the other xBase programs write: the old signature, a FOR
// condition, the extended lock flag, descending order, and large files whose page addresses are
// page numbers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dbfntx/workarea.h"
#include "driver_test_support.h"

namespace vx::testing {
namespace {

// 200 keys of 10 characters: a tree of two levels.
tools::TableSpec codes_table() {
  tools::TableSpec spec;
  spec.name = "codes";
  spec.index = "codes";
  spec.key = "CODE";
  spec.fields = {{"CODE", 'C', 10, 0}};
  for (int i = 0; i < 200; ++i)
    spec.records.push_back({"C" + std::to_string(5000 + (i * 37) % 200)});
  return spec;
}

class NtxVariantsTest : public DriverTest {
 protected:
  // Writes the table, changes its index image, opens both and walks the index.
  std::vector<std::string> walk(const std::function<void(std::string&)>& change) {
    const tools::TableSpec spec = codes_table();
    tools::write_table(dir_.path(), spec);
    std::string ntx = read_file(dir_ / "codes.ntx");
    change(ntx);
    write_file(dir_ / "codes.ntx", ntx);
    EXPECT_TRUE(DBUSEAREA(false, "codes", true));
    ORDLISTADD("codes");
    std::vector<std::string> keys;
    while (!EOF_() && keys.size() < 500) {
      keys.push_back(FIELD("CODE").text().substr(0, 5));
      DBSKIP();
    }
    return keys;
  }

  static std::vector<std::string> ascending() {
    std::vector<std::string> keys;
    for (int i = 5000; i < 5200; ++i) keys.push_back("C" + std::to_string(i));
    return keys;
  }
};

TEST_F(NtxVariantsTest, SignaturesThatReadAsPlainIndexes) {
  for (uint32_t signature : {0x0003u, 0x0007u, 0x0016u, 0x0106u}) {
    SCOPED_TRACE(signature);
    EXPECT_EQ(walk([&](std::string& b) { put16(b, 0, signature); }), ascending());
    DBCLOSEAREA();
  }
}

// Page addresses as page numbers (the large-file flag): the same tree reads the same.
TEST_F(NtxVariantsTest, LargeFilePageNumbers) {
  const auto keys = walk([](std::string& b) { b = to_large_file(b); });
  EXPECT_EQ(keys, ascending());
  EXPECT_TRUE(DBSEEK("C5123"));
  EXPECT_EQ(FIELD("CODE").text().substr(0, 5), "C5123");
  // Many read sections in a row take turns between the lock pool and its base.
  for (int k = 0; k < 40; ++k) EXPECT_TRUE(DBSEEK("C51"));
}

// A descending index stores its keys largest first; a seek finds the first key in that order
// that begins with the text.
TEST_F(NtxVariantsTest, DescendingOrder) {
  tools::TableSpec spec;
  spec.name = "codes";
  spec.index = "codes";
  spec.key = "CODE";
  spec.fields = {{"CODE", 'C', 10, 0}};
  spec.records = {{"A100"}, {"B300"}, {"A200"}};
  tools::write_table(dir_.path(), spec);
  std::string ntx = read_file(dir_ / "codes.ntx");
  // One leaf page: reverse its key order through the offset table and mark it descending.
  const size_t page = u32(ntx, 4);
  const uint32_t n = u16(ntx, page);
  ASSERT_EQ(n, 3u);
  const uint32_t first = u16(ntx, page + 2);
  put16(ntx, page + 2, u16(ntx, page + 2 + 2 * 2));
  put16(ntx, page + 2 + 2 * 2, first);
  ntx[280] = 1;
  write_file(dir_ / "codes.ntx", ntx);

  ASSERT_TRUE(DBUSEAREA(false, "codes", true));
  ORDLISTADD("codes");
  std::vector<uint64_t> order;
  while (!EOF_() && order.size() < 5) {
    order.push_back(RECNO());
    DBSKIP();
  }
  EXPECT_EQ(order, (std::vector<uint64_t>{2, 3, 1}));
  EXPECT_TRUE(DBSEEK("A"));
  EXPECT_EQ(RECNO(), 3u);  // A200 comes before A100
  EXPECT_TRUE(DBSEEK("B"));
  EXPECT_EQ(RECNO(), 2u);
  EXPECT_FALSE(DBSEEK("C"));
  EXPECT_FALSE(DBSEEK("A1000"));
}

// A key text longer than the key is cut to its length; an empty index finds nothing.
TEST_F(NtxVariantsTest, EmptyIndex) {
  tools::TableSpec spec = codes_table();
  spec.records.clear();
  tools::write_table(dir_.path(), spec);
  ASSERT_TRUE(DBUSEAREA(false, "codes", true));
  ORDLISTADD("codes");
  EXPECT_TRUE(EOF_());
  EXPECT_EQ(RECNO(), 1u);
  EXPECT_FALSE(DBSEEK(""));
  DBSKIP();
  DBSKIP(-1);
  EXPECT_TRUE(EOF_());
}

TEST_F(NtxVariantsTest, SkipBackFromTheEndAndPastTheFirstKey) {
  EXPECT_EQ(walk([](std::string&) {}), ascending());
  ASSERT_TRUE(EOF_());
  DBSKIP(-1);
  EXPECT_EQ(FIELD("CODE").text().substr(0, 5), "C5199");
  ASSERT_TRUE(DBSEEK("C5000"));
  DBSKIP(-1);  // stays on the first key
  EXPECT_EQ(FIELD("CODE").text().substr(0, 5), "C5000");
  DBSKIP(3);
  EXPECT_EQ(FIELD("CODE").text().substr(0, 5), "C5003");
  DBSKIP(-2);
  EXPECT_EQ(FIELD("CODE").text().substr(0, 5), "C5001");
}

// Without an index the table moves in record order.
TEST_F(NtxVariantsTest, RecordOrderWithoutAnIndex) {
  tools::write_table(dir_.path(), codes_table());
  ASSERT_TRUE(DBUSEAREA(false, "codes", true));
  EXPECT_EQ(RECNO(), 1u);
  DBSKIP(199);
  EXPECT_EQ(RECNO(), 200u);
  DBSKIP();
  EXPECT_TRUE(EOF_());
  EXPECT_EQ(RECNO(), 201u);
  DBSKIP(-1);
  EXPECT_EQ(RECNO(), 200u);
  DBSKIP(-500);
  EXPECT_EQ(RECNO(), 1u);
}

}  // namespace
}  // namespace vx::testing
