// The test-data writer: what it writes reads back identically through the driver, its trees are
// well formed at every size, and its text description means what tools/dbfwrite.cpp says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "dbfntx/fields/field_decode.h"
#include "dbfntx/workarea.h"
#include "driver_test_support.h"
#include "runtime/dates.h"
#include "tools/dbf_writer.h"

namespace vx::testing {
namespace {

using tools::TableSpec;

// Walks an index image on its own (not through the driver): the depth of every leaf and the key
// count of every page below the root.
void tree_shape(const std::string& ntx, std::vector<int>* leaf_depths, std::vector<int>* counts) {
  // Held in a std::function so that the lambda can call itself. It follows child offsets without
  // checking them, which suits only an image the writer has just made.
  std::function<void(uint32_t, int)> walk = [&](uint32_t page, int depth) {
    const uint32_t n = u16(ntx, page);
    if (depth > 0) counts->push_back(static_cast<int>(n));
    bool leaf = true;
    // The bound is inclusive because n keys have n + 1 children; the last item has a child but no
    // key.
    for (uint32_t i = 0; i <= n; ++i) {
      const uint32_t child = u32(ntx, page + u16(ntx, page + 2 + 2 * i));
      if (child != 0) {
        leaf = false;
        walk(child, depth + 1);
      }
    }
    // A page without children is a leaf. In an index of an empty table the root is one, at depth
    // 0.
    if (leaf) leaf_depths->push_back(depth);
  };
  walk(u32(ntx, 4), 0);
}

// Keys of 200 characters leave room for 2 keys a page, so trees grow deep with few records.
TableSpec deep_spec(int records) {
  TableSpec spec;
  spec.name = "deep";
  spec.index = "deep";
  spec.key = "KEY";
  spec.fields = {{"KEY", 'C', 200, 0}, {"N", 'N', 6, 0}};
  for (int i = 0; i < records; ++i) {
    // Keys out of order, most of them three times, so that equal keys must stay in record order.
    const int scrambled = (i * 7) % records;
    spec.records.push_back({std::to_string(1000 + scrambled / 3), std::to_string(i + 1)});
  }
  return spec;
}

class WriterTest : public DriverTest {};

TEST_F(WriterTest, TreesOfEverySizeAreBalancedAndReadBackInOrder) {
  // With two keys a page, full trees of one to four levels hold 2, 8, 26 and 80 keys. The sizes
  // sit on both sides of these limits, where the tree has to gain a level; 250 needs a sixth.
  for (int records : {0, 1, 2, 3, 4, 8, 9, 10, 26, 27, 28, 80, 81, 250}) {
    SCOPED_TRACE("records " + std::to_string(records));
    const TableSpec spec = deep_spec(records);
    const std::string ntx = tools::ntx_image(spec);
    // The checks below count on this: with two keys a page, half full means at least one key.
    ASSERT_EQ(u16(ntx, 18), 2u);

    std::vector<int> depths, counts;
    tree_shape(ntx, &depths, &counts);
    EXPECT_TRUE(std::all_of(depths.begin(), depths.end(), [&](int d) { return d == depths[0]; }))
        << "leaves at different depths";
    EXPECT_TRUE(std::all_of(counts.begin(), counts.end(), [](int n) { return n >= 1; }))
        << "a page below the root is less than half full";

    tools::write_table(dir_.path(), spec);
    ASSERT_TRUE(DBUSEAREA(false, "deep", true));
    ORDLISTADD("deep");
    std::vector<std::pair<std::string, uint64_t>> expected;
    for (size_t r = 0; r < spec.records.size(); ++r) {
      std::string key = spec.records[r][0];
      // FIELD returns a character field at its full width, so the expected key needs the same
      // trailing blanks.
      key.resize(200, ' ');
      expected.push_back({key, r + 1});
    }
    // Stable, so that equal keys stay in record order, which is the order the index must give
    // them.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<std::string, uint64_t>> read;
    // Allows one step more than there are records, so an index that repeats keys gives a list that
    // differs instead of an endless loop.
    for (int guard = 0; !EOF_() && guard <= records; ++guard) {
      read.push_back({FIELD("KEY").text(), RECNO()});
      DBSKIP();
    }
    EXPECT_EQ(read, expected);
    // Each key is found at its first record in index order.
    for (size_t k = 0; k < expected.size(); ++k) {
      // A seek lands on the first of several equal keys, so the later ones have no search of their
      // own.
      if (k > 0 && expected[k].first == expected[k - 1].first) continue;
      // The four digits are the whole key without its blanks; the seek must find it from this
      // shorter text.
      ASSERT_TRUE(DBSEEK(expected[k].first.substr(0, 4))) << expected[k].first.substr(0, 4);
      EXPECT_EQ(RECNO(), expected[k].second);
    }
    // The next size writes the same two files again, so the table must be closed first.
    DBCLOSEAREA();
  }
}

TEST_F(WriterTest, FieldsOfEveryKindReadBackAsWritten) {
  TableSpec spec;
  spec.name = "kinds";
  spec.index = "kinds";
  spec.key = "code";  // letter case of the key field does not matter
  spec.fields = {{"CODE", 'C', 3, 0},  {"WIDE", 'C', 300, 0}, {"QTY", 'N', 6, 0},
                 {"PRICE", 'N', 9, 2}, {"OK", 'L', 1, 0},     {"WHEN", 'D', 8, 0}};
  // The index order is records 2, 4, 1, 3, with the two "A" keys in record order. The last record
  // gives only its first text, and its other fields are written blank. The deleted list is shorter
  // than the records too; those it does not reach are not deleted.
  spec.records = {{"B", std::string(300, 'w'), "-42", "12.50", "T", "20240229"},
                  {"A", "x", "", "", "y", ""},
                  {"C", "", "7", "-0.05", "?", "20230229"},
                  {"A"}};
  spec.deleted = {false, true};
  tools::write_table(dir_.path(), spec);

  ASSERT_TRUE(DBUSEAREA(false, "kinds", false));
  ORDLISTADD("kinds");
  EXPECT_EQ(RECNO(), 2u);  // "A" of record 2 comes first
  EXPECT_TRUE(DELETED());
  EXPECT_EQ(FIELD("WIDE").text(), "x" + std::string(299, ' '));
  // Blank numeric and date fields are no error: they read as zero and as the empty date.
  EXPECT_EQ(FIELD("QTY").number().integer(), 0);
  EXPECT_EQ(FIELD("PRICE").number().as_double(), 0.0);
  EXPECT_TRUE(FIELD("OK").logical());
  EXPECT_TRUE(FIELD("WHEN").date().empty());
  DBSKIP();
  EXPECT_EQ(RECNO(), 4u);
  EXPECT_EQ(FIELD("CODE").text(), "A  ");
  EXPECT_FALSE(DELETED());
  DBSKIP();
  EXPECT_EQ(RECNO(), 1u);
  EXPECT_EQ(FIELD("WIDE").text(), std::string(300, 'w'));
  EXPECT_EQ(FIELD("QTY").number().integer(), -42);
  EXPECT_EQ(FIELD("PRICE").number().as_double(), 12.5);
  EXPECT_TRUE(FIELD("OK").logical());
  EXPECT_EQ(FIELD("WHEN").date().day, make_date(2024, 2, 29).day);
  DBSKIP();
  EXPECT_EQ(FIELD("PRICE").number().as_double(), -0.05);
  EXPECT_FALSE(FIELD("OK").logical());
  EXPECT_TRUE(FIELD("WHEN").date().empty());  // 29 February 2023 does not exist
}

TEST(WriterImage, HeaderAndMarks) {
  TableSpec spec;
  spec.name = "t";
  spec.fields = {{"NAME", 'C', 300, 0}, {"PRICE", 'N', 9, 2}};
  spec.records = {{"a", "1.00"}};
  spec.deleted = {true};
  const std::string dbf = tools::dbf_image(spec);
  EXPECT_EQ(dbf[0], '\x03');
  EXPECT_EQ(u32(dbf, 4), 1u);
  // The header is 32 bytes, 32 for each field and 2 at the end: 98, which is also where the first
  // record starts.
  EXPECT_EQ(u16(dbf, 8), 32u + 64u + 2u);
  EXPECT_EQ(u16(dbf, 10), 1u + 300u + 9u);
  EXPECT_EQ(static_cast<unsigned char>(dbf[32 + 16]), 300u % 256);  // width, low byte
  EXPECT_EQ(static_cast<unsigned char>(dbf[32 + 17]), 300u / 256);  // and high byte
  EXPECT_EQ(static_cast<unsigned char>(dbf[64 + 17]), 2u);          // decimals
  EXPECT_EQ(dbf[96], '\x0D');
  // The first byte of a record is its deletion mark.
  EXPECT_EQ(dbf[98], '*');
  EXPECT_EQ(dbf.back(), '\x1A');
  EXPECT_EQ(dbf.size(), 98u + 310u + 1u);
}

TEST(WriterImage, RefusesWhatItCannotWrite) {
  TableSpec spec;
  spec.name = "t";
  spec.fields = {{"CODE", 'C', 2, 0}, {"QTY", 'N', 3, 0}};
  spec.records = {{"ABC"}};
  EXPECT_THROW(tools::dbf_image(spec), std::invalid_argument);  // wider than its field
  spec.records = {{"AB", "1", "extra"}};
  EXPECT_THROW(tools::dbf_image(spec), std::invalid_argument);  // more texts than fields
  // Without records, the key alone can be the reason for the refusal.
  spec.records = {};
  spec.key = "QTY";
  EXPECT_THROW(tools::ntx_image(spec), std::invalid_argument);  // key not a character field
  spec.key = "NONE";
  EXPECT_THROW(tools::ntx_image(spec), std::invalid_argument);
  // Sixteen characters; a field descriptor has room for ten.
  spec.fields = {{"A_VERY_LONG_NAME", 'C', 2, 0}};
  EXPECT_THROW(tools::dbf_image(spec), std::invalid_argument);
}

TEST(Description, ReadsTablesFieldsRecordsAndEscapes) {
  const auto tables = tools::parse_description(
      "# two tables\n"
      "table supplrs\n"
      "field SUPNUM C 4\n"
      "field PRICE N 9 2\r\n"
      "index supnum SUPNUM\n"
      "date 2025 6 30\n"
      "\n"
      "record 2710| 12.50\n"
      "deleted a\\|b\\\\|\\x41\\x1a\n"
      "record\n"
      "table other\n"
      "field X L 1\n");
  ASSERT_EQ(tables.size(), 2u);
  const TableSpec& t = tables[0];
  EXPECT_EQ(t.name, "supplrs");
  ASSERT_EQ(t.fields.size(), 2u);
  EXPECT_EQ(t.fields[1].name, "PRICE");
  EXPECT_EQ(t.fields[1].type, 'N');
  EXPECT_EQ(t.fields[1].width, 9);
  EXPECT_EQ(t.fields[1].decimals, 2);
  EXPECT_EQ(t.index, "supnum");
  EXPECT_EQ(t.key, "SUPNUM");
  EXPECT_EQ(t.year, 2025);
  EXPECT_EQ(t.day, 30);
  ASSERT_EQ(t.records.size(), 3u);
  EXPECT_EQ(t.records[0], (std::vector<std::string>{"2710", " 12.50"}));
  // In the description a backslash takes the special meaning from a bar or another backslash, and
  // \x with two digits gives a byte. So the second bar separates the texts, while the first
  // belongs to one.
  EXPECT_EQ(t.records[1], (std::vector<std::string>{"a|b\\", "A\x1A"}));
  // A record line without texts still gives one text, an empty one.
  EXPECT_EQ(t.records[2], (std::vector<std::string>{""}));
  EXPECT_EQ(t.deleted, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(tables[1].fields[0].type, 'L');
}

TEST(Description, NamesTheLineOfAMistake) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"field A C 1\n", "line 1"},
      {"table t\nfield A C\n", "line 2"},
      {"table t\n\nfield A C x\n", "line 3"},
      {"table t\nindex t\n", "line 2"},
      {"table t\nrecords 1\n", "line 2: unknown keyword"},
  };
  for (const auto& [text, message] : cases) {
    try {
      tools::parse_description(text);
      ADD_FAILURE() << "no error for: " << text;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

// The command writes what the library writes.
TEST_F(WriterTest, CommandWritesTheDescribedFiles) {
  const std::filesystem::path command = VX_DBFWRITE;
  if (!std::filesystem::exists(command)) GTEST_SKIP() << "dbfwrite not built";
  const std::string description =
      "table parts\nfield CODE C 4\nfield QTY N 5\nindex partcode CODE\n"
      "record B1|7\nrecord A2|  3\ndeleted A1|\n";
  write_file(dir_ / "parts.txt", description);
  std::filesystem::create_directory(dir_ / "out");
  // The relative names work because the fixture has made the temporary folder the current
  // directory.
  const std::string run = command.string() + " parts.txt out";
  ASSERT_EQ(std::system(run.c_str()), 0);
  // Parsing the same description here gives the images that the command's files must match byte
  // for byte.
  const TableSpec spec = tools::parse_description(description)[0];
  EXPECT_EQ(read_file(dir_ / "out" / "parts.dbf"), tools::dbf_image(spec));
  EXPECT_EQ(read_file(dir_ / "out" / "partcode.ntx"), tools::ntx_image(spec));
  // A description that cannot be read must show in the exit status; the message itself is
  // discarded.
  EXPECT_NE(std::system((command.string() + " missing.txt out 2>/dev/null").c_str()), 0);
}

}  // namespace
}  // namespace vx::testing
