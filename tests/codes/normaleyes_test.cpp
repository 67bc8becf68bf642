#include "codes/normaleyes.h"

#include "driver_test_support.h"
#include "tools/dbf_writer.h"

namespace vx::testing {
namespace {

// The cross-reference table: product codes and the codes the items are filed under.
void write_ilookup(const std::filesystem::path& folder,
                   const std::vector<std::vector<std::string>>& records) {
  tools::TableSpec spec;
  spec.name = "ilookup";
  spec.fields = {{"PROD_CODE", 'C', 10, 0}, {"CODE", 'C', 10, 0}};
  spec.records = records;
  spec.index = "ilookup";
  spec.key = "PROD_CODE";
  tools::write_table(folder, spec);
}

using NormaleyesTest = DriverTest;

TEST_F(NormaleyesTest, ShortCodesAreExpandedWithoutTouchingATable) {
  // No table exists here: a short code that reached for one would fail.
  const struct {
    std::string code;
    std::string expected;
  } cases[] = {
      {"1234", "1200034"},
      {"12345", "1200345"},
      {"123456", "1203456"},
      {"121", "1200001"},
      {"120", "120"},
      {"12A", "12A"},
      {"1234567", "1234567"},
      {"1234567  ", "1234567"},
      {"1234  ", "1200034"},
      {"12 ", "12"},
      {"00123", "00--123"},
      {"0012", "00---12"},
      {"AB12", "AB---12"},
      {"AB1", "AB----1"},
      {"ABC", "ABC"},
      {"1A23", "1A00023"},
      {" 1234", " 100234"},
      {"-1234", "-100234"},
      {"", ""},
      {"-12", "-100002"},
  };
  for (const auto& c : cases) {
    const Value got = NORMALEYES(c.code);
    ASSERT_TRUE(got.is_text());
    EXPECT_EQ(got.text(), c.expected) << "code: [" << c.code << "]";
  }
  EXPECT_TRUE(handler_.asked.empty());
}

TEST_F(NormaleyesTest, LongCodesGoThroughTheCrossReference) {
  write_ilookup(dir_.path(), {
                                 {"12345678", "A123456"},
                                 {"12345678", "B123456"},
                                 {"22345678", "A223456"},
                                 {"22345679", "C223456"},
                                 {"1234567", "Q123456"},
                                 {"1234567", "R123456"},
                                 {"2234567", "S223456"},
                                 {"ABCDEFGH", "L000001"},
                                 {"ABCDEFGH", "L000002"},
                                 {"1234567/", "T123456"},
                                 {"1234567/", "U123456"},
                                 {"99999998", "Z000001"},
                             });
  const struct {
    std::string code;
    std::string expected;
  } cases[] = {
      {"12345678", "B123456   "},  // the second record's CODE, with its trailing blanks
      {"12345678  ", "B123456   "},
      {"22345678", "22345678"},  // the next record holds another product code
      {"99999998", "99999998"},  // the matching record is the last one
      {"99999999", "*invalid*"},
      {"abcdefgh", "*invalid*"},    // letter case counts
      {"1234567/8", "R123456   "},  // cut at the last "/", then sought
      {"2234567/8", "2234567"},     // cut, found, not followed by the same product code
      {"1234567//", "U123456   "},  // cut to "1234567/"
      {"1234567/", "R123456   "},   // eight characters: cut too, not sought as "1234567/"
      {"123/567/9", "*invalid*"},   // cut to "123/567"
      {"12/45678", "*invalid*"},    // eighth character is not "/": sought uncut
      {"1234567/89", "*invalid*"},  // ten characters: sought uncut
  };
  for (const auto& c : cases) {
    const Value got = NORMALEYES(c.code);
    ASSERT_TRUE(got.is_text());
    EXPECT_EQ(got.text(), c.expected) << "code: [" << c.code << "]";
    // The table is closed again and work area 1, empty, is current.
    EXPECT_EQ(SELECT(), 1);
    EXPECT_EQ(SELECT("ILOOKUP"), 0);
  }
  EXPECT_TRUE(handler_.asked.empty());
}

TEST_F(NormaleyesTest, LeavesAnOpenCrossReferenceOpenAndTheCurrentAreaCurrent) {
  write_ilookup(dir_.path(), {{"12345678", "A123456"}, {"12345678", "B123456"}});
  ASSERT_TRUE(DBUSEAREA(true, "ilookup", true));
  DBSELECTAREA(2);
  EXPECT_EQ(NORMALEYES("12345678").text(), "B123456   ");
  EXPECT_EQ(SELECT(), 2);
  EXPECT_EQ(SELECT("ILOOKUP"), 1);
}

TEST_F(NormaleyesTest, MissingTableEndsThroughQuitAfterTheOpenError) {
  // Default gives the open up; the next operation then finds no table.
  handler_.answers = {Answer::kDefault};
  const RuntimeError e = expect_quit([] { NORMALEYES("12345678"); });
  ASSERT_EQ(handler_.asked.size(), 2u);
  EXPECT_EQ(error_message(handler_.asked[0]), "Error DBFNTX/1001  Open error: ilookup.dbf");
  EXPECT_EQ(handler_.asked[0].os_code, 2);
  EXPECT_EQ(error_message(e), "Error DBCMD/2001  Workarea not in use: ORDLISTCLEAR");
}

TEST_F(NormaleyesTest, MissingIndexAnsweredDefaultGivesInvalid) {
  write_ilookup(dir_.path(), {{"12345678", "A123456"}, {"12345678", "B123456"}});
  std::filesystem::remove(dir_ / "ilookup.ntx");
  handler_.answers = {Answer::kDefault, Answer::kDefault};
  EXPECT_EQ(NORMALEYES("12345678").text(), "*invalid*");
  ASSERT_EQ(handler_.asked.size(), 2u);
  EXPECT_EQ(error_message(handler_.asked[0]), "Error DBFNTX/1003  Open error: ilookup.ntx");
  EXPECT_EQ(error_message(handler_.asked[1]), "Error DBFNTX/1201  Workarea not indexed");
  EXPECT_EQ(SELECT("ILOOKUP"), 0);
}

TEST_F(NormaleyesTest, MissingFieldIsReported) {
  tools::TableSpec spec;
  spec.name = "ilookup";
  spec.fields = {{"PROD_CODE", 'C', 10, 0}, {"ITEM", 'C', 10, 0}};
  spec.records = {{"12345678", "A"}, {"12345678", "B"}};
  spec.index = "ilookup";
  spec.key = "PROD_CODE";
  tools::write_table(dir_.path(), spec);
  const RuntimeError e = expect_quit([] { NORMALEYES("12345678"); });
  EXPECT_EQ(error_message(e), "Error BASE/1003  Variable does not exist: CODE");
}

}  // namespace
}  // namespace vx::testing
