// Damaged tables and indexes give "Corruption detected", never a crash, a hang or a read past a
// buffer; and the departures from the format that the other drivers accept read normally.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dbfntx/workarea.h"
#include "driver_test_support.h"

namespace vx::testing {
namespace {

// Where item i of the page at `page` lies.
size_t item_at(const std::string& ntx, uint32_t page, uint32_t i) {
  // A page starts with its 16-bit key count, followed by a table of 16-bit offsets, one per item
  // and counted from the start of the page. Item 2 has its offset at page + 6. An item is a 32-bit
  // child page, a 32-bit record number and then the key.
  return page + u16(ntx, page + 2 + 2 * i);
}

// The last leaf in index order, reached through the last child of every page.
uint32_t last_leaf(const std::string& ntx) {
  // The header keeps the file offset of the root page at byte 4.
  uint32_t page = u32(ntx, 4);
  for (;;) {
    // A page with n keys has n + 1 items. The item numbered n carries no key, only the child
    // holding the keys after the last one, so following it at each level leads to the end of the
    // index. A zero child marks a leaf. Nothing here bounds the walk, so it must run on the image
    // before a loop is put into it.
    const uint32_t child = u32(ntx, item_at(ntx, page, u16(ntx, page)));
    if (child == 0) return page;
    page = child;
  }
}

// 26 keys of 200 characters: a full tree of three levels of pages holding two keys each. Keys
// K01..K26 in record order.
tools::TableSpec deep_table() {
  // An item takes 4 + 4 + 200 bytes plus 2 in the offset table, so four keys and the closing item
  // would need more than a page of 1024. With two keys a page, three levels hold 2 + 6 + 18 = 26
  // keys. The root then has K09 and K18, and the last leaf K25 and K26.
  tools::TableSpec spec;
  spec.name = "deep";
  spec.index = "deep";
  spec.key = "KEY";
  spec.fields = {{"KEY", 'C', 200, 0}};
  // The zero in front of one-digit numbers keeps text order equal to record order; without it K10
  // would sort before K2.
  for (int i = 1; i <= 26; ++i) spec.records.push_back({(i < 10 ? "K0" : "K") + std::to_string(i)});
  return spec;
}

using Mutation = std::function<void(std::string&)>;

// --- Tables ------------------------------------------------------------------------------------

struct TableCase {
  std::string name;
  // Changes the image of a good file in memory, before it is written back for the driver to open.
  Mutation damage;
};

class DamagedTableTest : public DriverTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(DamagedTableTest, OpenRaisesCorruption) {
  tools::write_table(dir_.path(), parts_table());
  std::string dbf = read_file(dir_ / "parts.dbf");
  GetParam().damage(dbf);
  write_file(dir_ / "parts.dbf", dbf);
  // Unlike index damage, a damaged table lets the user answer Default: the open then returns false
  // and leaves no table in the area, which reads as end of file.
  handler_.answers = {Answer::kDefault};
  EXPECT_FALSE(DBUSEAREA(false, "parts", true));
  ASSERT_EQ(handler_.asked.size(), 1u);
  EXPECT_EQ(error_message(handler_.asked[0]), "Error DBFNTX/1012  Corruption detected: parts.dbf");
  EXPECT_TRUE(EOF_());
}

// parts.dbf: fields CODE C 4 at descriptor 32, NAME C 10 at 64, QTY N 5 at 96; header 130 bytes.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedTableTest,
    ::testing::Values(
        TableCase{"UnknownVersion", [](std::string& b) { b[0] = '\x8B'; }},
        TableCase{"EncryptedVersion", [](std::string& b) { b[0] = '\x06'; }},
        TableCase{"ShorterThanAHeader", [](std::string& b) { b.resize(20); }},
        TableCase{"HeaderLengthPastTheEnd", [](std::string& b) { put16(b, 8, 60000); }},
        TableCase{"HeaderLengthBelow32", [](std::string& b) { put16(b, 8, 16); }},
        TableCase{"UnknownFieldType", [](std::string& b) { b[64 + 11] = 'X'; }},
        TableCase{"EmptyFieldName",
                  [](std::string& b) { b.replace(64, 10, "  \0\0\0\0\0\0\0\0", 10); }},
        TableCase{"BadExtensionLength",
                  [](std::string& b) {
                    b[96 + 11] = 'B';  // a binary double must be 8 wide
                  }},
        // Flags honoured (nothing an old writer leaves beside them) mark CODE nullable and
        // binary, in a table without the _NullFlags field.
        TableCase{"NullableFieldWithoutNullFlags", [](std::string& b) { b[32 + 18] = '\x06'; }},
        TableCase{"RecordLongerThan65535",
                  [](std::string& b) {
                    // A character field keeps the high byte of its width where other types keep
                    // their decimals. The record would take 1 + 4 + 65535 + 5 = 65545 bytes, more
                    // than its 16-bit length can say.
                    b[64 + 16] = '\xFF';  // NAME becomes 65535 wide
                    b[64 + 17] = '\xFF';
                  }}),
    [](const auto& p) { return p.param.name; });

// What the other drivers accept is read, not refused.
struct ToleratedCase {
  std::string name;
  Mutation change;
  uint64_t records;  // as read
};

class ToleratedTableTest : public DriverTest,
                           public ::testing::WithParamInterface<ToleratedCase> {};

TEST_P(ToleratedTableTest, ReadsNormally) {
  tools::write_table(dir_.path(), parts_table());
  std::string dbf = read_file(dir_ / "parts.dbf");
  GetParam().change(dbf);
  write_file(dir_ / "parts.dbf", dbf);
  ASSERT_TRUE(DBUSEAREA(false, "parts", true));
  EXPECT_TRUE(handler_.asked.empty());
  uint64_t seen = 0;
  // The limit of 10 ends the loop when a wrong record count is believed, so that the test fails on
  // the count instead of running on.
  while (!EOF_() && seen < 10) {
    ++seen;
    EXPECT_EQ(RECNO(), seen);
    DBSKIP();
  }
  EXPECT_EQ(seen, GetParam().records);
}

// The undamaged file is 130 bytes of header, three records of 1 + 4 + 10 + 5 = 20 bytes and an end
// mark, 191 in all. Cutting 5 bytes leaves 56 after the header, which is two whole records and a
// part that does not count. Losing only the end mark still leaves three.
INSTANTIATE_TEST_SUITE_P(
    Departures, ToleratedTableTest,
    ::testing::Values(
        // The file size, not the header, says how many records there are.
        ToleratedCase{"HeaderCountHuge", [](std::string& b) { put32(b, 4, 0xFFFFFFFF); }, 3},
        ToleratedCase{"HeaderCountZero", [](std::string& b) { put32(b, 4, 0); }, 3},
        ToleratedCase{"RecordLengthWordWrong", [](std::string& b) { put16(b, 10, 7); }, 3},
        ToleratedCase{"NoTerminator", [](std::string& b) { b[128] = ' '; }, 3},
        ToleratedCase{"NoEndMark", [](std::string& b) { b.pop_back(); }, 3},
        ToleratedCase{"LastRecordCutShort", [](std::string& b) { b.resize(b.size() - 5); }, 2},
        // An old writer's junk in a reserved byte: the flags beside it are not honoured.
        ToleratedCase{"NullableFlagBesideJunk",
                      [](std::string& b) {
                        // The same flags as in NullableFieldWithoutNullFlags, which is refused;
                        // only the junk byte in the descriptor of NAME makes the difference.
                        b[32 + 18] = '\x06';
                        b[64 + 20] = '\x01';
                      },
                      3}),
    [](const auto& p) { return p.param.name; });

// --- Indexes -----------------------------------------------------------------------------------

struct IndexCase {
  std::string name;
  Mutation damage;
  // What meets the damage: the index open, a seek, or a walk through every key.
  enum class Stage { kOpen, kSeekLast, kWalk } stage;
};

class DamagedIndexTest : public DriverTest, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(DamagedIndexTest, RaisesCorruptionWithQuitOnly) {
  const IndexCase& c = GetParam();
  tools::write_table(dir_.path(), deep_table());
  std::string ntx = read_file(dir_ / "deep.ntx");
  c.damage(ntx);
  write_file(dir_ / "deep.ntx", ntx);
  // Only the index is damaged, so the table itself must open without an error.
  ASSERT_TRUE(DBUSEAREA(false, "deep", true));
  const RuntimeError e = expect_quit([&] {
    ORDLISTADD("deep");
    // Returning normally makes expect_quit fail the test, so for this stage ORDLISTADD itself must
    // have raised the error.
    if (c.stage == IndexCase::Stage::kOpen) return;
    if (c.stage == IndexCase::Stage::kSeekLast) {
      DBSEEK("K26");
      return;
    }
    // ORDLISTADD has already moved to the first key. The limit of 100 is well above the 26 keys,
    // so a loop that goes unnoticed fails the test instead of hanging it.
    for (int k = 0; k < 100 && !EOF_(); ++k) DBSKIP();
  });
  EXPECT_EQ(error_message(e), "Error DBFNTX/1012  Corruption detected: deep.ntx");
  // With neither Retry nor Default on offer, Quit is the only answer left.
  EXPECT_FALSE(e.can_retry || e.can_default);
}

using Stage = IndexCase::Stage;

// The header words changed here are the signature at 0, the root at 4, the key length at 14, the
// keys per page at 18 and the key expression from 22. Damage to the root page also belongs to the
// open stage, because finding the first key reads that page. An item offset of 1020 would let an
// item of 208 bytes run past the page's 1024, and an offset of 2 points back into the offset
// table.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedIndexTest,
    ::testing::Values(
        IndexCase{"ShorterThanAHeader", [](std::string& b) { b.resize(1000); }, Stage::kOpen},
        IndexCase{"NotASignature", [](std::string& b) { put16(b, 0, 0x0002); }, Stage::kOpen},
        IndexCase{"UnknownSignatureBit", [](std::string& b) { put16(b, 0, 0x1006); }, Stage::kOpen},
        IndexCase{"MultiTagFile", [](std::string& b) { put16(b, 0, 0x8006); }, Stage::kOpen},
        IndexCase{"NoKeyExpression", [](std::string& b) { b[22] = '\x01'; }, Stage::kOpen},
        IndexCase{"KeyLengthZero", [](std::string& b) { put16(b, 14, 0); }, Stage::kOpen},
        IndexCase{"KeyLengthOver256", [](std::string& b) { put16(b, 14, 300); }, Stage::kOpen},
        IndexCase{"NoKeysPerPage", [](std::string& b) { put16(b, 18, 0); }, Stage::kOpen},
        IndexCase{"MoreKeysThanAPageHolds", [](std::string& b) { put16(b, 18, 5); },
                  Stage::kOpen},
        IndexCase{"NoRoot", [](std::string& b) { put32(b, 4, 0); }, Stage::kOpen},
        IndexCase{"RootNotOnAPage", [](std::string& b) { put32(b, 4, u32(b, 4) + 1); },
                  Stage::kOpen},
        IndexCase{"RootPastTheEnd", [](std::string& b) { put32(b, 4, 1024 * 1000); },
                  Stage::kOpen},
        IndexCase{"PageKeyCountOverTheLimit",
                  [](std::string& b) { put16(b, u32(b, 4), 0xFFFF); }, Stage::kOpen},
        IndexCase{"ItemOffsetOutsideThePage",
                  [](std::string& b) { put16(b, u32(b, 4) + 2, 1020); }, Stage::kOpen},
        IndexCase{"ItemOffsetIntoOffsetTable",
                  [](std::string& b) { put16(b, u32(b, 4) + 2, 2); }, Stage::kOpen},
        IndexCase{"RecordNumberZero",
                  [](std::string& b) {
                    // The last key of the last leaf is K26, the one the seek looks for; its record
                    // number lies 4 bytes into the item.
                    const uint32_t leaf = last_leaf(b);
                    put32(b, item_at(b, leaf, u16(b, leaf) - 1) + 4, 0);
                  },
                  Stage::kSeekLast},
        IndexCase{"RecordNumberPastTheTable",
                  [](std::string& b) {
                    // The table has 26 records, so 27 is the first number past its end.
                    const uint32_t leaf = last_leaf(b);
                    put32(b, item_at(b, leaf, u16(b, leaf) - 1) + 4, 27);
                  },
                  Stage::kSeekLast},
        IndexCase{"ChildPastTheEnd",
                  [](std::string& b) {
                    // K26 is greater than both keys of the root, so the seek has to go down
                    // through the root's last child.
                    const uint32_t root = u32(b, 4);
                    put32(b, item_at(b, root, u16(b, root)), 1024 * 500);
                  },
                  Stage::kSeekLast},
        IndexCase{"ChildNotOnAPage",
                  [](std::string& b) {
                    const uint32_t root = u32(b, 4);
                    // Pages begin at multiples of 1024; 1500 lies inside the file but in the
                    // middle of a page.
                    put32(b, item_at(b, root, u16(b, root)), 1500);
                  },
                  Stage::kSeekLast},
        IndexCase{"LoopToTheRootFoundBySeek",
                  [](std::string& b) {
                    // Every item of the leaf, the closing one included, leads back to the root, so
                    // the seek goes round whichever item it stops at.
                    const uint32_t leaf = last_leaf(b);
                    for (uint32_t i = 0; i <= u16(b, leaf); ++i) {
                      put32(b, item_at(b, leaf, i), u32(b, 4));
                    }
                  },
                  Stage::kSeekLast},
        IndexCase{"LoopToRootFoundByWalking",
                  [](std::string& b) {
                    // Only the closing item is changed. A seek for K26 stops before it, so the
                    // loop is met only when the walk steps on from the last key.
                    const uint32_t leaf = last_leaf(b);
                    put32(b, item_at(b, leaf, u16(b, leaf)), u32(b, 4));
                  },
                  Stage::kWalk},
        IndexCase{"FileCutShort", [](std::string& b) { b.resize(b.size() - 512); }, Stage::kOpen}),
    [](const auto& p) { return p.param.name; });

// A loop back to a page in the middle of the path is caught as well.
TEST_F(DriverTest, LoopThroughTwoLevelsIsCaught) {
  tools::write_table(dir_.path(), deep_table());
  std::string ntx = read_file(dir_ / "deep.ntx");
  const uint32_t root = u32(ntx, 4);
  const uint32_t middle = u32(ntx, item_at(ntx, root, u16(ntx, root)));
  const uint32_t leaf = u32(ntx, item_at(ntx, middle, u16(ntx, middle)));
  // The path is root, middle, leaf. The leaf's closing item now leads back to middle, so a check
  // against the root alone would miss the loop.
  put32(ntx, item_at(ntx, leaf, u16(ntx, leaf)), middle);
  write_file(dir_ / "deep.ntx", ntx);
  ASSERT_TRUE(DBUSEAREA(false, "deep", true));
  ORDLISTADD("deep");
  // The seek still succeeds, since it ends at K26, before the closing item; the skip after it is
  // what enters the loop.
  ASSERT_TRUE(DBSEEK("K26"));
  const RuntimeError e = expect_quit([] { DBSKIP(); });
  EXPECT_EQ(e.sub_code, 1012);
}

// The counterpart of the damage cases: the same table and index, left alone, raise no error, so
// the errors above come from the damage.
TEST_F(DriverTest, UndamagedDeepIndexReadsInFull) {
  tools::write_table(dir_.path(), deep_table());
  ASSERT_TRUE(DBUSEAREA(false, "deep", true));
  ORDLISTADD("deep");
  int seen = 0;
  while (!EOF_()) {
    ++seen;
    EXPECT_EQ(RECNO(), static_cast<uint64_t>(seen));
    DBSKIP();
  }
  EXPECT_EQ(seen, 26);
  EXPECT_TRUE(DBSEEK("K26"));
  EXPECT_EQ(RECNO(), 26u);
}

}  // namespace
}  // namespace vx::testing
