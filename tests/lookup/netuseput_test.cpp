// NETUSEPUT: the table opens shared in the current work area with its index in control; a table
// another program holds makes it return false without a word; other failures go to the handler.
#include "lookup/netuseput.h"

#include <gtest/gtest.h>

#include "dbfntx/workarea.h"
#include "driver_test_support.h"
#include "runtime/frame.h"

namespace vx::testing {
namespace {

using Hold = OtherProgram::Hold;

class NetuseputTest : public DriverTest {
 protected:
  // The table and its index are written anew before each test, because some tests delete one of
  // them; the base class's set-up has to run first.
  void SetUp() override {
    DriverTest::SetUp();
    tools::write_table(dir_.path(), parts_table());
  }
};

TEST_F(NetuseputTest, OpensSharedWithTheIndexInControl) {
  ASSERT_TRUE(NETUSEPUT("parts", "partcode"));
  EXPECT_EQ(SELECT(), 1);
  EXPECT_EQ(SELECT("PARTS"), 1);
  EXPECT_EQ(RECNO(), 2u);  // the first record in index order
  EXPECT_TRUE(DBSEEK("C3"));
  EXPECT_EQ(FIELD("NAME").text(), "Clip      ");
  // The two probes work as a pair: a table not open at all would also admit a shared open, and the
  // refused exclusive one proves that it is held.
  EXPECT_TRUE(OtherProgram::could_open(dir_ / "parts.dbf", Hold::kShared));
  EXPECT_FALSE(OtherProgram::could_open(dir_ / "parts.dbf", Hold::kExclusive));
  EXPECT_TRUE(handler_.asked.empty());
}

TEST_F(NetuseputTest, ReplacesWhatTheCurrentWorkAreaHeld) {
  ASSERT_TRUE(NETUSEPUT("parts", "partcode"));
  ASSERT_TRUE(NETUSEPUT("parts", "partcode"));
  EXPECT_EQ(SELECT(), 1);
  // A work area with no table reports end of file, so EOF_ here tells that area 2 is empty; the
  // second call must have closed and reopened in area 1.
  DBSELECTAREA(2);
  EXPECT_TRUE(EOF_());  // nothing opened a second work area
}

TEST_F(NetuseputTest, SharedHolderElsewhereLetsItIn) {
  OtherProgram other({{dir_ / "parts.dbf", Hold::kShared}, {dir_ / "partcode.ntx", Hold::kShared}});
  // Without this check a hold that failed to take would let the test pass while proving nothing.
  ASSERT_TRUE(other.holding());
  EXPECT_TRUE(NETUSEPUT("parts", "partcode"));
  EXPECT_TRUE(DBSEEK("A100"));
}

TEST_F(NetuseputTest, ExclusiveHolderElsewhereMakesItFalseSilently) {
  OtherProgram other({{dir_ / "parts.dbf", Hold::kExclusive}});
  ASSERT_TRUE(other.holding());
  // With the index gone, any index step would raise an open error: none may run.
  std::filesystem::remove(dir_ / "partcode.ntx");
  EXPECT_FALSE(NETUSEPUT("parts", "partcode"));
  EXPECT_TRUE(handler_.asked.empty());
  // NETERR is what tells this refusal from other failures, as no error reaches the handler.
  EXPECT_TRUE(NETERR());
  EXPECT_EQ(SELECT(), 1);
  EXPECT_EQ(SELECT("PARTS"), 0);
  EXPECT_TRUE(EOF_());
  DBCLOSEAREA();  // nothing to close: no error either
}

// The default answer lets NETUSEPUT go on after the failed open, so its index step runs in an area
// without a table and raises the second error. Only one answer is queued, and that second error
// ends in QuitCalled.
TEST_F(NetuseputTest, MissingTableWithDefaultEndsInWorkareaNotInUse) {
  std::filesystem::remove(dir_ / "parts.dbf");
  handler_.answers = {Answer::kDefault};
  std::string report;
  {
    // The frame puts MAIN on the call stack, so that the report has a caller to name beneath
    // NETUSEPUT.
    Frame main_frame("MAIN");
    try {
      NETUSEPUT("parts", "partcode");
      ADD_FAILURE() << "expected Quit";
    } catch (const QuitCalled& q) {
      report = q.report;
    }
  }
  ASSERT_EQ(handler_.asked.size(), 2u);
  EXPECT_EQ(error_message(handler_.asked[0]), "Error DBFNTX/1001  Open error: parts.dbf");
  EXPECT_EQ(handler_.asked[0].os_code, 2);
  // The text stops at the opening bracket, which leaves the line number inside NETUSEPUT out of
  // the comparison.
  const std::string start =
      "\r\nError DBCMD/2001  Workarea not in use: ORDLISTCLEAR\r\nCalled from ORDLISTCLEAR(0)  "
      "\r\nCalled from NETUSEPUT(";
  EXPECT_EQ(report.substr(0, start.size()), start) << visible(report);
  EXPECT_NE(report.find(")  \r\nCalled from MAIN("), std::string::npos) << visible(report);
}

// With no answer queued the open error itself quits, so the report names DBUSEAREA and carries the
// system's error 2, where the defaulted case above gets as far as ORDLISTCLEAR.
TEST_F(NetuseputTest, MissingTableQuitNamesTheOpen) {
  std::filesystem::remove(dir_ / "parts.dbf");
  std::string report;
  {
    Frame main_frame("MAIN");
    try {
      NETUSEPUT("parts", "partcode");
    } catch (const QuitCalled& q) {
      report = q.report;
    }
  }
  const std::string start =
      "\r\nError DBFNTX/1001  Open error: parts.dbf (DOS Error 2)\r\nCalled from DBUSEAREA(0)  "
      "\r\nCalled from NETUSEPUT(";
  EXPECT_EQ(report.substr(0, start.size()), start) << visible(report);
}

TEST_F(NetuseputTest, MissingIndexWithDefaultStillGivesTrue) {
  std::filesystem::remove(dir_ / "partcode.ntx");
  // One answer is for the index that fails to open, the other for the seek that then finds no
  // index in control.
  handler_.answers = {Answer::kDefault, Answer::kDefault};
  EXPECT_TRUE(NETUSEPUT("parts", "partcode"));
  ASSERT_EQ(handler_.asked.size(), 1u);
  EXPECT_EQ(error_message(handler_.asked[0]), "Error DBFNTX/1003  Open error: partcode.ntx");
  EXPECT_FALSE(DBSEEK("A100"));
  ASSERT_EQ(handler_.asked.size(), 2u);
  EXPECT_EQ(handler_.asked[1].sub_code, 1201);
  EXPECT_FALSE(FOUND());
}

// Unlike a missing index, a held one raises nothing while opening; the caller gets true and learns
// of the loss at the first DBSEEK, as error 1201.
TEST_F(NetuseputTest, IndexHeldExclusivelyElsewhereStillGivesTrue) {
  OtherProgram other({{dir_ / "partcode.ntx", Hold::kExclusive}});
  ASSERT_TRUE(other.holding());
  EXPECT_TRUE(NETUSEPUT("parts", "partcode"));
  EXPECT_TRUE(handler_.asked.empty());
  handler_.answers = {Answer::kDefault};
  EXPECT_FALSE(DBSEEK("A100"));
  EXPECT_EQ(handler_.asked.at(0).sub_code, 1201);
}

}  // namespace
}  // namespace vx::testing
