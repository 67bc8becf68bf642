// A writer of another program grows the index and the table while we wait for its lock in the
// middle of opening them: what we measured before the lock (the index file's size, the table's
// record count) is stale once we have it, and every key, old or new, must still be found.
#include <gtest/gtest.h>

#include <string>

#include "dbfntx/workarea.h"
#include "driver_test_support.h"
#include "locking_writer.h"

namespace vx::testing {
namespace {

// Items "I0001".. with a description naming the record. Seven-character keys: 58 on a page, so
// 50 items make an index of one page and 600 one of two levels, its root the last page.
tools::TableSpec items(int count) {
  tools::TableSpec spec;
  spec.name = "items";
  spec.index = "itemcode";
  spec.key = "CODE";
  spec.fields = {{"CODE", 'C', 7, 0}, {"DESC", 'C', 12, 0}};
  for (int n = 1; n <= count; ++n) {
    const std::string number = std::to_string(n);
    spec.records.push_back(
        {"I" + std::string(4 - number.size(), '0') + number, "record " + number});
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

// Each thing the writer may have grown alone, and both, as a writer appending records does it:
// the index (pages split, new pages at the end of the file, a new root past the size the open
// saw) and the table (records past the count the open saw).
TEST_F(LiveWriterTest, WhatAWriterGrewBeforeOurFirstLockIsReadWhole) {
  const struct {
    const char* grown;
    int items;         // after the writer
    int table_before;  // records in the table before it
    int index_before;  // keys in the index before it
  } cases[] = {
      {"the index", 600, 600, 50},
      {"the table", 60, 50, 60},
      {"both", 600, 50, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.grown);
    DBCLOSEALL();
    const tools::TableSpec all = items(c.items);
    write_file(dir_ / "items.dbf", tools::dbf_image(items(c.table_before)));
    write_file(dir_ / "itemcode.ntx", tools::ntx_image(items(c.index_before)));
    const bool index_grows = c.index_before < c.items;
    open_while_growing(tools::dbf_image(all),
                       index_grows ? updated_index(all) : tools::ntx_image(all));
    expect_every_code_found(all);
  }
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
