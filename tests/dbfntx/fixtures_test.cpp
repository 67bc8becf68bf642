// The fixtures written by another xBase driver read as their descriptions say: fields, records,
// deletion marks, index order and seeks; and reading them changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dbfntx/fields/field_decode.h"
#include "dbfntx/format/dbf_table.h"
#include "dbfntx/table_files.h"
#include "dbfntx/workarea.h"
#include "driver_test_support.h"
#include "runtime/dates.h"
#include "tools/dbf_writer.h"

namespace vx::testing {
namespace {

// What a descriptor in the table header should say. The width also sets how far expected character
// values are padded.
struct Field {
  std::string name;
  char type;
  uint32_t width;
  int decimals;
};

// The key may be shorter or longer than the indexed field, and the expected record follows from
// the rules shown in cases().
struct Seek {
  std::string key;
  uint64_t recno;  // 0: not found
};

// One fixture folder with all that is expected of it. The same description drives both the reading
// test and the writer test, so a change here must hold for the stored files byte for byte.
struct FixtureCase {
  std::string folder;
  std::string table;
  std::string index;
  std::vector<Field> fields;
  // Expected values by record, one text per field: character values without trailing blanks,
  // numbers as decimal text ("" for blank), logicals "T"/"F", dates "YYYYMMDD" or "".
  std::vector<std::vector<std::string>> records;
  // Record numbers count from 1. Deleted records stay in the index and are therefore listed in
  // order as well.
  std::vector<uint64_t> deleted;
  // Record numbers in key order. Equal keys follow record number: supplier 1450 is held by records
  // 2 and 4, which come out in that order.
  std::vector<uint64_t> order;
  std::vector<Seek> seeks;
};

// Makes a failing case print its folder name instead of a dump of the structure's bytes.
void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.folder; }

// Keys sort by byte value, so capitals come before small letters: in ilookup, record 9 (ABCDEFGH)
// precedes record 8 (abcdefgh). In istock "PQ----3" precedes "PQ---12", because "-" is below "1".
// The indexed field must come first in each field list, since the writer test takes its key from
// there.
std::vector<FixtureCase> cases() {
  const std::vector<Field> party5 = {{"CUSNUM", 'C', 5, 0},   {"LAST_NAME", 'C', 26, 0},
                                     {"ADDRESS", 'C', 30, 0}, {"SUBURB", 'C', 16, 0},
                                     {"CITY", 'C', 20, 0},    {"CODE", 'C', 11, 0}};
  // A short key matches as a prefix and finds the first such record: "27" finds supplier 2710. A
  // long key is cut to the field width, so "27101" also finds 2710, while "2711" finds nothing. An
  // empty key finds the first record in index order, and case matters: "45a1" does not find 45A1.
  return {
      {"supplrs",
       "supplrs",
       "supnum",
       {{"SUPNUM", 'C', 4, 0},
        {"LAST_NAME", 'C', 28, 0},
        {"ADDRESS", 'C', 32, 0},
        {"SUBURB", 'C', 18, 0},
        {"CITY", 'C', 22, 0},
        {"CODE", 'C', 9, 0}},
       {{"2710", "Quayside Timber, The", "88 Wharf Lane", "Docklands", "Port Alder", "HT-2710"},
        {"1450", "Kettle & Pot Co", "3 Copper Row", "", "Brasston", "KPC"},
        {"8802", "Ortiz, Maria", "17 Vine Street", "Old Quarter", "Salvo", "ORTIZ-M"},
        {"1450", "Kettle & Pot Annex", "5 Copper Row", "", "Brasston", "KPC2"},
        {"3333", "Deleted Dealer", "0 Nowhere", "", "Void", "DD"},
        {"0999", "Low Number Ltd", "1 Low Road", "", "Lowtown", "LOW"},
        {"9001", "zeta traders", "9 End Way", "", "Endville", "ZT"},
        {"45A1", "Alpha Mixed", "4 Mix Street", "", "Mixton", "MIX"}},
       {5},
       {6, 2, 4, 1, 5, 8, 3, 7},
       {{"2710", 1},
        {"1450", 2},
        {"3333", 5},
        {"27", 1},
        {"4", 8},
        {"", 6},
        {"27101", 1},
        {"9001 ", 7},
        {"45a1", 0},
        {"2711", 0},
        {"9999", 0},
        {" 271", 0}}},
      {"customer",
       "customer",
       "cusnum",
       party5,
       {{"40020", "Nguyen, Thi Lan", "7 Lotus Court", "Riverbend", "Alder Bay", "NGU-40020"},
        {"31999", "Peters Family Trust", "12 Hill Road", "", "Stonebridge", "PFT"},
        {"77777", "Gone Away, Customer", "1 Lost Lane", "", "Nowhere", "GONE"},
        {"40021", "Okafor, Chidi", "19 Baker Street", "Centre", "Alder Bay", "OKA"},
        {"10010", "Abbott, Lee", "2 First Avenue", "", "Firstville", "ABB"},
        {"4002", "Short Key Co", "3 Short Street", "", "Shortland", "SK"}},
       {3},
       {5, 2, 6, 1, 4, 3},
       {{"40020", 1},
        {"4002", 6},
        {"40021", 4},
        {"77777", 3},
        {"400", 6},
        {"400211", 4},
        {"40022", 0},
        {"1", 5},
        {"00000", 0}}},
      {"ilookup",
       "ilookup",
       "ilookup",
       {{"PROD_CODE", 'C', 10, 0}, {"CODE", 'C', 10, 0}},
       {{"4900000001", "A000001"},
        {"4900000002", "B000002"},
        {"4900000001", "C000003"},
        {"59990000", "D000004"},
        {"4900000001", "E000005"},
        {"59990000", "F000006"},
        {"6100000/7", "G000007"},
        {"abcdefgh", "H000008"},
        {"ABCDEFGH", "I000009"},
        {"59990000X", "J000010"},
        {"7000000000", "K000011"},
        {"7000000000", "L000012"},
        {"12121212", "M000013"},
        {"12121212", ""}},
       {11},
       {13, 14, 1, 3, 5, 2, 4, 6, 10, 7, 11, 12, 9, 8},
       {{"4900000001", 1},
        {"59990000", 4},
        {"5999", 4},
        {"ABCDEFGH", 9},
        {"abcdefgh", 8},
        {"Abcdefgh", 0},
        {"7000000000", 11},
        {"70000000001", 11},
        {"6100000/7", 7},
        {"6100000", 7},
        {"62", 0},
        {"12121212", 13}}},
      {"iraw",
       "iraw",
       "irawcode",
       {{"CODE", 'C', 5, 0},
        {"DESC", 'C', 25, 0},
        {"UNIT_DEF", 'C', 8, 0},
        {"PRICE_UNIT", 'N', 9, 2},
        {"DOLL_PRICE", 'N', 9, 2}},
       {{"K1000", "Kaolin clay", "kg", "3.40", "0"},
        {"k1000", "Kaolin clay, fine", "kg", "0", "4.10"},
        {"M0001", "Mesh, steel", "m2", "12.00", "0"},
        {"Q9999", "Quartz sand", "t", "85.50", "0"},
        {"B0500", "Borax (old)", "kg", "1.10", "0"}},
       {5},
       {5, 1, 3, 4, 2},
       {{"K1000", 1},
        {"k1000", 2},
        {"K", 1},
        {"K1000*", 1},
        {"B0500", 5},
        {"Q99999", 4},
        {"M0002", 0},
        {"m0001", 0}}},
      {"istock",
       "istock",
       "istkcode",
       {{"CODE", 'C', 7, 0},
        {"DESC", 'C', 24, 0},
        {"SUPSTKREF", 'C', 18, 0},
        {"SUPPLR", 'N', 5, 0},
        {"PRICE", 'N', 10, 2},
        {"DOLL_PRICE", 'N', 10, 2}},
       {{"PQ---12", "Standard PQ12", "PQ 12&X(L)", "2710", "19.95", "0"},
        {"PQ----3", "Standard PQ3", "", "0", "0", "0"},
        {"RST", "Standard RST", "RST/1", "1450", "7.00", "0"},
        {"-200345", "Standard -2345", "", "0", "0", "3.30"},
        {"RSTUVWX", "Standard RSTUVWX", "", "0", "1.00", "0"}},
       {},
       {4, 2, 1, 3, 5},
       {{"PQ---12", 1},
        {"RST", 3},
        {"RSTU", 5},
        {"-2", 4},
        {"pq---12", 0},
        {"PQ---123", 1},
        {"PQ--", 2},
        {"ZZ", 0}}},
  };
}

// Checks one field value read through FIELD against the expected text of a fixture table.
void expect_field(const Field& f, const std::string& expected, const std::string& where) {
  SCOPED_TRACE(where + " field " + f.name);
  const Value v = FIELD(f.name);
  switch (f.type) {
    case 'C': {
      ASSERT_TRUE(v.is_text());
      // Stored text keeps its full width: "Port Alder" in the 22-wide CITY field is expected with
      // 12 trailing blanks.
      std::string padded = expected;
      padded.resize(f.width, ' ');
      EXPECT_EQ(v.text(), padded);
      break;
    }
    case 'N': {
      ASSERT_TRUE(v.is_number());
      // The declared decimals decide the kind of number: SUPPLR, with none, must be an integer,
      // and PRICE, with two, a double even when its value is whole.
      EXPECT_EQ(v.number().is_integer(), f.decimals == 0);
      // The test for empty text is needed because std::stod throws on it. A blank number reads as
      // zero.
      EXPECT_DOUBLE_EQ(v.number().as_double(), expected.empty() ? 0.0 : std::stod(expected));
      break;
    }
    case 'L':
      ASSERT_TRUE(v.is_logical());
      EXPECT_EQ(v.logical(), expected == "T");
      break;
    case 'D':
      ASSERT_TRUE(v.is_date());
      if (expected.empty()) {
        EXPECT_TRUE(v.date().empty());
      } else {
        // The text is cut into year, month and day at positions 0, 4 and 6, then compared as day
        // numbers.
        EXPECT_EQ(v.date().day,
                  make_date(std::stoi(expected.substr(0, 4)), std::stoi(expected.substr(4, 2)),
                            std::stoi(expected.substr(6, 2)))
                      .day);
      }
      break;
  }
}

class FixtureTest : public DriverTest, public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(FixtureTest, ReadsAsDescribedAndChangesNothing) {
  const FixtureCase& c = GetParam();
  // The test works on a copy, and the snapshot is taken before anything is opened, so that it can
  // show any change the driver makes.
  copy_fixture(c.folder, dir_.path());
  const auto before = snapshot(dir_.path());

  // The field descriptors.
  {
    // The table object owns the file and goes away at the end of this block, so the file is no
    // longer held open here when the work area opens it.
    std::unique_ptr<dbfntx::DbfTable> table;
    int os_error = 0;
    auto file = dbfntx::open_platform_file(c.table + ".dbf", platform::Share::kShared, &os_error);
    ASSERT_NE(file, nullptr) << os_error;
    ASSERT_TRUE(dbfntx::DbfTable::open(std::move(file), &table).is_ok());
    ASSERT_EQ(table->fields().size(), c.fields.size());
    for (size_t k = 0; k < c.fields.size(); ++k) {
      EXPECT_EQ(table->fields()[k].name, c.fields[k].name);
      EXPECT_EQ(table->fields()[k].type, c.fields[k].type);
      EXPECT_EQ(table->fields()[k].length, c.fields[k].width);
      EXPECT_EQ(table->fields()[k].decimals, c.fields[k].decimals);
    }
  }

  // Records in index order, with their values and deletion marks; then back again.
  ASSERT_TRUE(DBUSEAREA(false, c.table, true));
  // Opening the index also moves to the first record in key order, which is where the walk below
  // has to start.
  ORDLISTADD(c.index);
  std::vector<uint64_t> order;
  // The guard ends the loop if a faulty index never reaches end of file. It is well above the 14
  // records of the largest table in cases().
  for (int guard = 0; !EOF_() && guard < 100; ++guard) {
    const uint64_t r = RECNO();
    order.push_back(r);
    // Stops before a record number past the end is used as a subscript below.
    ASSERT_LE(r, c.records.size());
    for (size_t k = 0; k < c.fields.size(); ++k) {
      expect_field(c.fields[k], c.records[r - 1][k], "record " + std::to_string(r));
    }
    const bool deleted = std::find(c.deleted.begin(), c.deleted.end(), r) != c.deleted.end();
    EXPECT_EQ(DELETED(), deleted) << "record " << r;
    DBSKIP(1);
  }
  EXPECT_EQ(order, c.order);
  // End of file stands one past the last record, whatever the index order: 9 for the eight
  // suppliers.
  EXPECT_EQ(RECNO(), c.records.size() + 1);

  std::vector<uint64_t> backwards;
  // The walk starts from end of file, so the first step back must land on the last record in key
  // order, record 7 for the suppliers. Reversed, the list must equal the forward order.
  for (size_t k = 0; k < c.order.size(); ++k) {
    DBSKIP(-1);
    backwards.push_back(RECNO());
  }
  std::reverse(backwards.begin(), backwards.end());
  EXPECT_EQ(backwards, c.order);

  // Seeks.
  for (const Seek& s : c.seeks) {
    SCOPED_TRACE("seek \"" + s.key + "\"");
    // A failed seek goes to end of file, not to the next higher key. The seeks run one after
    // another without resetting the position, so each must work from wherever the last one
    // stopped.
    EXPECT_EQ(DBSEEK(s.key), s.recno != 0);
    EXPECT_EQ(FOUND(), s.recno != 0);
    EXPECT_EQ(EOF_(), s.recno == 0);
    EXPECT_EQ(RECNO(), s.recno != 0 ? s.recno : c.records.size() + 1);
  }

  // The end-of-file position reads as blanks.
  DBSEEK("\x7F");
  for (const Field& f : c.fields) expect_field(f, f.type == 'N' ? "0" : "", "end of file");

  // Closing comes before the second snapshot so that anything written on close would be noticed
  // too.
  DBCLOSEAREA();
  // Compared inside EXPECT_TRUE so that a failure prints this message and not the contents of the
  // files.
  EXPECT_TRUE(snapshot(dir_.path()) == before) << "a file was changed";
}

// The test-data writer, given the description of a fixture, writes the very bytes the other
// driver wrote: table header, descriptors, records, end mark, index header and page.
TEST_P(FixtureTest, WriterReproducesTheFilesByteForByte) {
  const FixtureCase& c = GetParam();
  tools::TableSpec spec;
  spec.name = c.table;
  spec.index = c.index;
  // The first field is the indexed one in each case.
  spec.key = c.fields[0].name;
  spec.year = 2026;  // the fixtures' date of last update
  spec.month = 12;
  spec.day = 14;
  for (const Field& f : c.fields) {
    spec.fields.push_back({f.name, f.type, static_cast<int>(f.width), f.decimals});
  }
  spec.records = c.records;
  // Only the first pass changes the size, and later ones keep the marks already set. Record 5 is
  // marked at subscript 4. A table without deleted records, such as istock, leaves the list empty.
  for (uint64_t r : c.deleted) {
    spec.deleted.resize(c.records.size());
    spec.deleted[r - 1] = true;
  }
  // Reads the stored fixtures themselves, since nothing here opens them through the driver.
  const auto folder = fixtures_dir() / c.folder;
  // Both sides go through visible() so that a difference prints as readable text.
  EXPECT_EQ(visible(tools::dbf_image(spec)), visible(read_file(folder / (c.table + ".dbf"))));
  EXPECT_EQ(visible(tools::ntx_image(spec)), visible(read_file(folder / (c.index + ".ntx"))));
}

// Folder names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureTest, ::testing::ValuesIn(cases()),
                         [](const auto& p) { return p.param.folder; });

// The merchandise fixture: 4,000 records made by a rule, a multi-level index, odd logical bytes.
class ImerchTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    copy_fixture("imerch", dir_.path());
  }
  // Record 1 gets 1007919, and record 3410 gets 1003790 after the product wraps past 9000000. 7919
  // shares no factor with 9000000, so the 4,000 codes are distinct. All have seven digits, so text
  // order equals number order.
  static std::string code_of(int i) { return std::to_string(1000000 + (i * 7919) % 9000000); }
};

TEST_F(ImerchTest, EveryRecordInIndexOrderFollowsTheRule) {
  const auto before = snapshot(dir_.path());
  ASSERT_TRUE(DBUSEAREA(false, "imerch", true));
  ORDLISTADD("imercode");

  std::vector<std::pair<std::string, int>> expected_order;
  for (int i = 1; i <= 4000; ++i) expected_order.push_back({code_of(i), i});
  // Sorts by code first. Since no two codes are equal, the record number never decides.
  std::sort(expected_order.begin(), expected_order.end());

  size_t seen = 0;
  const int64_t jan_1_2001 = make_date(2001, 1, 1).day;
  // The limit of one more than the record count ends the walk if the index loops. The ASSERT_LT
  // then fails before expected_order is read past its end.
  while (!EOF_() && seen < 4001) {
    const int i = static_cast<int>(RECNO());
    SCOPED_TRACE("record " + std::to_string(i));
    ASSERT_LT(seen, expected_order.size());
    ASSERT_EQ(i, expected_order[seen].second);
    ++seen;
    EXPECT_EQ(FIELD("CODE").text(), code_of(i));
    std::string desc = "Fixture item " + std::to_string(i);
    desc.resize(30, ' ');
    EXPECT_EQ(FIELD("DESC").text(), desc);
    // Only each tenth record has a reference: record 20 holds "REF20", and record 21 is blank.
    std::string ref = i % 10 == 0 ? "REF" + std::to_string(i) : "";
    ref.resize(15, ' ');
    EXPECT_EQ(FIELD("SUPSTKREF").text(), ref);
    ASSERT_TRUE(FIELD("SUPPLR").number().is_integer());
    EXPECT_EQ(FIELD("SUPPLR").number().integer(), i % 10000);
    EXPECT_FALSE(FIELD("PRICE").number().is_integer());
    // Exact comparison works because multiples of 1.25 and 0.5 have exact doubles here and fit in
    // two decimals. Record 8 is the exception that must read as zero.
    EXPECT_EQ(FIELD("PRICE").number().as_double(), i == 8 ? 0.0 : i * 1.25);
    EXPECT_EQ(FIELD("DOLL_PRICE").number().as_double(), i % 7 == 0 ? i * 0.5 : 0.0);
    const bool in_stock_rule = i % 3 != 0;
    // Records 4 to 7 do not follow the rule by design. In effect it changes two of them: 6 would
    // be false and reads true, and 7 would be true and reads false.
    const bool in_stock = (i >= 4 && i <= 6) ? true : i == 7 ? false : in_stock_rule;
    EXPECT_EQ(FIELD("IN_STOCK").logical(), in_stock);
    // Uses the rule and not the value actually stored: record 6 reads as in stock and still has a
    // date, 7 January 2001. Record 12 fits the rule but must give the empty date, whose day is 0.
    const bool dated = !in_stock_rule && i % 2 == 0 && i != 12;
    EXPECT_EQ(FIELD("DATE_SOLD").date().day, dated ? jan_1_2001 + i : 0);
    // Deleted records are still visited by the walk, so each 250th one counts towards the 4,000.
    EXPECT_EQ(DELETED(), i % 250 == 0);
    DBSKIP();
  }
  EXPECT_EQ(seen, 4000u);
  EXPECT_EQ(RECNO(), 4001u);
  DBCLOSEAREA();
  EXPECT_TRUE(snapshot(dir_.path()) == before);
}

TEST_F(ImerchTest, Seeks) {
  // Record 250 is deleted and is still found by its code 2979750. "49632909" is cut to seven
  // characters and finds 4963290, whereas "4963291" has no match. "1" and the empty key both find
  // 3410, which has the lowest code.
  const std::vector<Seek> seeks = {
      {"1003790", 3410}, {"9999887", 2273}, {"4963290", 3910}, {"2979750", 250},   {"1007919", 1},
      {"1", 3410},       {"53", 543},       {"49632", 3910},   {"49632909", 3910}, {"4963291", 0},
      {"0999999", 0},    {"A", 0},          {"", 3410}};
  const auto before = snapshot(dir_.path());
  ASSERT_TRUE(DBUSEAREA(false, "imerch", true));
  ORDLISTADD("imercode");
  for (const Seek& s : seeks) {
    SCOPED_TRACE("seek \"" + s.key + "\"");
    EXPECT_EQ(DBSEEK(s.key), s.recno != 0);
    EXPECT_EQ(RECNO(), s.recno != 0 ? s.recno : 4001u);
  }
  // From a seek, skipping continues in index order across page boundaries.
  ASSERT_TRUE(DBSEEK("9999887"));
  DBSKIP();
  EXPECT_TRUE(EOF_());
  DBCLOSEAREA();
  EXPECT_TRUE(snapshot(dir_.path()) == before);
}

}  // namespace
}  // namespace vx::testing
