// A writer of another program grows the index and the table while we wait for its lock in the
// middle of opening them: what we measured before the lock (the index file's size, the table's
// record count) is stale once we have it, and every key, old or new, must still be found.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dbfntx/workarea.h"
#include "driver_test_support.h"
#include "locking_writer.h"

namespace vx::testing {
namespace {

// Items "I0001".. with a description naming the record. Seven-character keys: 58 on a page, so
// 50 items make an index of one page and 600 one of three levels' worth of pages, its root last.
tools::TableSpec items(int count) {
  tools::TableSpec spec;
  spec.name = "items";
  spec.index = "itemcode";
  spec.key = "CODE";
  spec.fields = {{"CODE", 'C', 7, 0}, {"DESC", 'C', 12, 0}};
  for (int n = 1; n <= count; ++n) {
    char code[8];
    std::snprintf(code, sizeof code, "I%04d", n);
    spec.records.push_back({code, "record " + std::to_string(n)});
  }
  return spec;
}

// The index as the writer leaves it: its update counter moved on.
std::string updated_index(const tools::TableSpec& spec) {
  std::string ntx = tools::ntx_image(spec);
  ntx[2] = 2;
  return ntx;
}

class LiveWriterTest : public DriverTest {
 protected:
  // Opens the table shared while a writer holds the index, which lets go only once the open
  // waits for it; the writer has meanwhile replaced the files' contents with `grown`.
  void open_while_growing(const std::string& table_bytes, const std::string& index_bytes) {
    LockingWriter writer(
        dir_.path() / "itemcode.ntx", [](int) { return true; },
        [&](int) {
          rewrite_in_place(dir_.path() / "items.dbf", table_bytes);
          rewrite_in_place(dir_.path() / "itemcode.ntx", index_bytes);
        });
    ASSERT_TRUE(DBUSEAREA(false, "items", true));
    ORDLISTADD("itemcode");
    EXPECT_TRUE(writer.saw_a_reader_wait()) << "the open did not wait for the writer";
  }

  // Every code of `spec` is found, on its own record.
  void expect_every_code_found(const tools::TableSpec& spec) {
    for (size_t k = 0; k < spec.records.size(); ++k) {
      const std::string& code = spec.records[k][0];
      SCOPED_TRACE(code);
      ASSERT_TRUE(DBSEEK(code));
      EXPECT_EQ(RECNO(), k + 1);
      EXPECT_EQ(FIELD("DESC").text(), pad(spec.records[k][1], 12));
    }
    EXPECT_TRUE(handler_.asked.empty()) << error_message(handler_.asked.front());
  }

  static std::string pad(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
  }
};

// The table holds all 600 items from the start; the writer adds the keys of the last 550 to the
// index: pages split, new pages at the end of the file, a new root past the size the open saw.
TEST_F(LiveWriterTest, AnIndexGrownBeforeOurFirstLockIsReadWhole) {
  const tools::TableSpec all = items(600);
  tools::TableSpec first = all;
  first.records.resize(50);
  write_file(dir_ / "items.dbf", tools::dbf_image(all));
  write_file(dir_ / "itemcode.ntx", tools::ntx_image(first));
  ASSERT_LT(tools::ntx_image(first).size(), tools::ntx_image(all).size());
  open_while_growing(tools::dbf_image(all), updated_index(all));
  expect_every_code_found(all);
}

// The index holds all 60 keys from the start; the writer appends the last 10 records to the
// table, which held 50 when it was opened.
TEST_F(LiveWriterTest, ARecordAppendedAfterTheOpenIsFoundByItsKey) {
  const tools::TableSpec all = items(60);
  tools::TableSpec first = all;
  first.records.resize(50);
  write_file(dir_ / "items.dbf", tools::dbf_image(first));
  write_file(dir_ / "itemcode.ntx", tools::ntx_image(all));
  open_while_growing(tools::dbf_image(all), tools::ntx_image(all));
  expect_every_code_found(all);
}

// Both at once, as a writer appending records does it.
TEST_F(LiveWriterTest, RecordsAppendedWithTheirKeysAreFound) {
  const tools::TableSpec all = items(600);
  tools::TableSpec first = all;
  first.records.resize(50);
  write_file(dir_ / "items.dbf", tools::dbf_image(first));
  write_file(dir_ / "itemcode.ntx", tools::ntx_image(first));
  open_while_growing(tools::dbf_image(all), updated_index(all));
  expect_every_code_found(all);
}

// What does not fit even the file as it is now is still damage.
TEST_F(LiveWriterTest, APagePastTheFileAsItIsNowIsDamage) {
  const tools::TableSpec all = items(600);
  write_file(dir_ / "items.dbf", tools::dbf_image(all));
  std::string ntx = tools::ntx_image(all);
  put32(ntx, 4, static_cast<uint32_t>(ntx.size()));  // the root: the first byte past the end
  write_file(dir_ / "itemcode.ntx", ntx);
  ASSERT_TRUE(DBUSEAREA(false, "items", true));
  const RuntimeError e = expect_quit([] { ORDLISTADD("itemcode"); });
  EXPECT_EQ(error_message(e), "Error DBFNTX/1012  Corruption detected: itemcode.ntx");
}

}  // namespace
}  // namespace vx::testing
