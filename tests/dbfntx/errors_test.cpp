// The runtime errors of the table operations: what each raises, which answers it allows, and what
// Retry and Default then do.
#include <gtest/gtest.h>

#include <string>

#include "dbfntx/workarea.h"
#include "driver_test_support.h"
#include "runtime/frame.h"

namespace vx::testing {
namespace {

// The tests script the user through handler_: they queue replies in answers, use on_ask to change
// files or work areas while an error is pending, then read the raised errors back from asked. What
// on_ask changes is what lets a Retry succeed.
class ErrorsTest : public DriverTest {
 protected:
  void write_parts() { tools::write_table(dir_.path(), parts_table()); }

  // The reference points into handler_.asked, so it must not be used after asked is cleared. With
  // nothing recorded it yields a blank error, so the caller's checks fail instead of reading the
  // front of an empty list.
  const RuntimeError& only_error() {
    EXPECT_EQ(handler_.asked.size(), 1u);
    static const RuntimeError none;
    return handler_.asked.empty() ? none : handler_.asked.front();
  }
};

// --- Opening a table ---------------------------------------------------------------------------

struct OpenCase {
  // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores.
  std::string name;
  std::string table;  // as passed to DBUSEAREA
  std::string file;   // as the error names it
  // The DOS code expected with the error: 2 is file not found, 3 path not found, 5 access denied.
  int os_code;
  // Runs on the test's own folder before the open, to set up the cause of the failure.
  std::function<void(const std::filesystem::path&)> prepare;
};

class TableOpenErrorTest : public ErrorsTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(TableOpenErrorTest, DefaultLeavesTheWorkAreaEmpty) {
  const OpenCase& c = GetParam();
  c.prepare(dir_.path());
  set_net_error(true);  // cleared before the attempt
  handler_.answers = {Answer::kDefault};
  EXPECT_FALSE(DBUSEAREA(false, c.table, true));
  const RuntimeError& e = only_error();
  EXPECT_EQ(error_message(e), "Error DBFNTX/1001  Open error: " + c.file);
  EXPECT_EQ(e.gen_code, GenCode::kOpen);
  EXPECT_EQ(e.os_code, c.os_code);
  EXPECT_TRUE(e.can_retry);
  EXPECT_TRUE(e.can_default);
  EXPECT_FALSE(NETERR());
  // The failed open neither moves to another work area nor, as the last check shows, leaves the
  // alias behind: looking up PARTS gives 0.
  EXPECT_EQ(SELECT(), 1);
  EXPECT_TRUE(EOF_());
  EXPECT_FALSE(FOUND());
  EXPECT_EQ(SELECT("PARTS"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, TableOpenErrorTest,
    ::testing::Values(OpenCase{"MissingFile", "parts", "parts.dbf", 2, [](const auto&) {}},
                      OpenCase{"MissingFolder", "nowhere\\parts", "nowhere\\parts.dbf", 3,
                               [](const auto&) {}},
                      OpenCase{"Refused", "parts", "parts.dbf", 5,
                               [](const std::filesystem::path& d) {
                                 // A folder cannot be opened for writing: access is refused.
                                 std::filesystem::create_directory(d / "parts.dbf");
                               }}),
    [](const auto& p) { return p.param.name; });

TEST_F(ErrorsTest, RetryOpensTheTableAgain) {
  handler_.answers = {Answer::kRetry};
  // The table is written while the error is pending, so the first try finds no file and the second
  // finds a complete one.
  handler_.on_ask = [&] { write_parts(); };
  EXPECT_TRUE(DBUSEAREA(false, "parts", true));
  EXPECT_EQ(handler_.asked.size(), 1u);
  EXPECT_EQ(SELECT("parts"), 1);
  EXPECT_EQ(FIELD("CODE").text(), "B200");  // record 1, no index yet
}

// --- Opening an index --------------------------------------------------------------------------

TEST_F(ErrorsTest, MissingIndexWithDefaultLeavesTheTableUnindexed) {
  write_parts();
  // write_parts also writes the index, so it has to be removed to make it missing.
  std::filesystem::remove(dir_ / "partcode.ntx");
  ASSERT_TRUE(DBUSEAREA(false, "parts", true));
  set_net_error(true);
  // One answer for each failure: the first goes to ORDLISTADD, the second to the DBSEEK further
  // down.
  handler_.answers = {Answer::kDefault, Answer::kDefault};
  ORDLISTADD("partcode");
  // Taken as a copy because the seek below adds a second error to asked, which could move the
  // stored ones.
  const RuntimeError e = handler_.asked.at(0);
  EXPECT_EQ(error_message(e), "Error DBFNTX/1003  Open error: partcode.ntx");
  EXPECT_EQ(e.os_code, 2);
  EXPECT_TRUE(e.can_retry && e.can_default);
  EXPECT_FALSE(NETERR());

  // The seek that follows finds no index: Default makes it fail.
  EXPECT_FALSE(DBSEEK("A100"));
  const RuntimeError& seek = handler_.asked.at(1);
  EXPECT_EQ(error_message(seek), "Error DBFNTX/1201  Workarea not indexed");
  EXPECT_FALSE(seek.can_retry);
  EXPECT_TRUE(seek.can_default);
  EXPECT_FALSE(FOUND());
}

TEST_F(ErrorsTest, RetryOpensTheIndexAgain) {
  write_parts();
  // The index bytes are kept so that on_ask can put the same file back while the error is pending.
  const std::string ntx = read_file(dir_ / "partcode.ntx");
  std::filesystem::remove(dir_ / "partcode.ntx");
  ASSERT_TRUE(DBUSEAREA(false, "parts", true));
  handler_.answers = {Answer::kRetry};
  handler_.on_ask = [&] { write_file(dir_ / "partcode.ntx", ntx); };
  ORDLISTADD("partcode");
  EXPECT_EQ(RECNO(), 2u);  // moved to the first record in index order
  EXPECT_TRUE(DBSEEK("C3"));
  EXPECT_EQ(RECNO(), 3u);
}

TEST_F(ErrorsTest, EmptyIndexNameDoesNothing) {
  write_parts();
  ASSERT_TRUE(DBUSEAREA(false, "parts", true));
  ORDLISTADD("");
  EXPECT_TRUE(handler_.asked.empty());
  // Opening the index would have moved to record 2, the first in key order. Staying on record 1
  // shows that no index was opened.
  EXPECT_EQ(RECNO(), 1u);
}

// --- Corruption --------------------------------------------------------------------------------

TEST_F(ErrorsTest, DamagedTableAllowsRetryAndDefault) {
  write_parts();
  std::string dbf = read_file(dir_ / "parts.dbf");
  const std::string good = dbf;
  dbf[0] = '\x8B';  // a version byte no driver writes
  write_file(dir_ / "parts.dbf", dbf);

  handler_.answers = {Answer::kDefault};
  EXPECT_FALSE(DBUSEAREA(false, "parts", true));
  EXPECT_EQ(error_message(only_error()), "Error DBFNTX/1012  Corruption detected: parts.dbf");
  EXPECT_TRUE(only_error().can_retry && only_error().can_default);
  // The system opened the file without complaint and the contents were refused, so there is no DOS
  // code to report.
  EXPECT_EQ(only_error().os_code, 0);

  handler_.asked.clear();
  handler_.answers = {Answer::kRetry};
  handler_.on_ask = [&] { write_file(dir_ / "parts.dbf", good); };
  EXPECT_TRUE(DBUSEAREA(false, "parts", true));
}

TEST_F(ErrorsTest, DamagedIndexOffersOnlyQuit) {
  write_parts();
  std::string ntx = read_file(dir_ / "partcode.ntx");
  // The key expression starts at byte 22 of the index header, and a zero there ends it at once.
  ntx[22] = '\0';  // no key expression
  write_file(dir_ / "partcode.ntx", ntx);
  // The table still opens, because the index is not read until ORDLISTADD names it.
  ASSERT_TRUE(DBUSEAREA(false, "parts", true));
  handler_.answers = {Answer::kRetry};  // not allowed: taken as Quit
  const RuntimeError e = expect_quit([] { ORDLISTADD("partcode"); });
  EXPECT_EQ(error_message(e), "Error DBFNTX/1012  Corruption detected: partcode.ntx");
  EXPECT_FALSE(e.can_retry);
  EXPECT_FALSE(e.can_default);
}

// --- Operations on an empty work area -----------------------------------------------------------

TEST_F(ErrorsTest, EmptyWorkAreaOperationsOfferOnlyQuit) {
  // Each name serves twice: it labels the trace and is the operation name expected at the end of
  // the message, so it must match the spelling the driver reports.
  const std::vector<std::pair<std::string, std::function<void()>>> operations = {
      {"ORDLISTCLEAR", [] { ORDLISTCLEAR(); }},
      {"ORDLISTADD", [] { ORDLISTADD("partcode"); }},
      {"DBSEEK", [] { DBSEEK("A"); }},
      {"DBSKIP", [] { DBSKIP(1); }},
  };
  for (const auto& [name, call] : operations) {
    SCOPED_TRACE(name);
    handler_.asked.clear();
    const RuntimeError e = expect_quit(call);
    EXPECT_EQ(error_message(e), "Error DBCMD/2001  Workarea not in use: " + name);
    EXPECT_FALSE(e.can_retry || e.can_default);
  }
  // These need no table.
  DBCLOSEAREA();
  EXPECT_TRUE(EOF_());
  EXPECT_FALSE(FOUND());
  EXPECT_EQ(RECNO(), 0u);
}

TEST_F(ErrorsTest, EmptyWorkAreaCheckedBeforeTheIndexName) {
  // With a table open, an empty index name returns silently. Getting 2001 here shows that the work
  // area is checked before the name.
  const RuntimeError e = expect_quit([] { ORDLISTADD(""); });
  EXPECT_EQ(e.sub_code, 2001);
}

// --- Aliases and fields ------------------------------------------------------------------------

TEST_F(ErrorsTest, UnknownAliasAllowsRetry) {
  write_parts();
  handler_.answers = {Answer::kRetry};
  handler_.on_ask = [] {
    // Between the tries the table comes to exist under that alias, in work area 2.
    DBSELECTAREA(2);
    DBUSEAREA(false, "parts", true);
    // Area 1 is selected again so that ending in area 2 can only come from the retried
    // DBSELECTAREA. The alias is found although it was opened as "parts" and is asked for as
    // "Parts".
    DBSELECTAREA(1);
  };
  DBSELECTAREA("Parts");
  const RuntimeError& e = only_error();
  EXPECT_EQ(error_message(e), "Error BASE/1002  Alias does not exist: Parts");
  EXPECT_TRUE(e.can_retry);
  EXPECT_FALSE(e.can_default);
  EXPECT_EQ(SELECT(), 2);
}

TEST_F(ErrorsTest, UnknownAliasInAFieldReadQuits) {
  const RuntimeError e = expect_quit([] { FIELD("ILOOKUP", "CODE"); });
  EXPECT_EQ(error_message(e), "Error BASE/1002  Alias does not exist: ILOOKUP");
  // Retry is on offer, but no Retry is queued here, so the read ends in Quit.
  EXPECT_TRUE(e.can_retry);
}

TEST_F(ErrorsTest, MissingFieldAllowsRetryOnly) {
  write_parts();
  ASSERT_TRUE(DBUSEAREA(false, "parts", true));
  const RuntimeError e = expect_quit([] { FIELD("CITY"); });
  EXPECT_EQ(error_message(e), "Error BASE/1003  Variable does not exist: CITY");
  EXPECT_TRUE(e.can_retry);
  EXPECT_FALSE(e.can_default);

  // Retry reads again: here the work area changed in between to a table with the field.
  handler_.asked.clear();
  handler_.answers = {Answer::kRetry};
  // Opening cities replaces parts in the current work area. The retry must therefore look the
  // field up afresh and not in the fields of the table that was open at the first try.
  handler_.on_ask = [&] {
    tools::TableSpec city;
    city.name = "cities";
    city.fields = {{"CITY", 'C', 6, 0}};
    city.records = {{"Salvo"}};
    tools::write_table(dir_.path(), city);
    DBUSEAREA(false, "cities", true);
  };
  // The five letters of "Salvo" come back with one blank, since the field is 6 wide. The
  // lower-case name finds CITY.
  EXPECT_EQ(FIELD("city").text(), "Salvo ");
  EXPECT_EQ(handler_.asked.size(), 1u);
}

TEST_F(ErrorsTest, FieldReadOnAnEmptyWorkAreaIsAMissingVariable) {
  // Unlike the operations above, a field read does not report 2001 on an empty work area: with no
  // table there is simply no such name.
  const RuntimeError e = expect_quit([] { FIELD("CODE"); });
  EXPECT_EQ(error_message(e), "Error BASE/1003  Variable does not exist: CODE");
}

// --- Call frames -------------------------------------------------------------------------------

TEST_F(ErrorsTest, QuitReportNamesTheBuiltInOperationAtLineZero) {
  std::string report;
  {
    // The frame lives only in this block, so the report has to be copied out before it is checked
    // below.
    Frame main_frame("MAIN");
    try {
      DBUSEAREA(false, "parts", true);
      ADD_FAILURE() << "expected Quit";
    } catch (const QuitCalled& q) {
      report = q.report;
    }
  }
  const std::string expected_start =
      "\r\nError DBFNTX/1001  Open error: parts.dbf (DOS Error 2)\r\nCalled from DBUSEAREA(0)  "
      "\r\nCalled from MAIN(";
  EXPECT_EQ(report.substr(0, expected_start.size()), expected_start) << visible(report);
}

TEST_F(ErrorsTest, QuitReportOfAFieldReadNamesTheRoutineLine) {
  std::string report;
  unsigned line = 0;
  {
    Frame main_frame("MAIN");
    try {
      // This must stay directly above the FIELD call: anything put between the two makes the
      // expected number wrong. The report has no entry for FIELD itself, so MAIN comes first.
      line = __LINE__ + 1;
      FIELD("CITY");
    } catch (const QuitCalled& q) {
      report = q.report;
    }
  }
  EXPECT_EQ(report, "\r\nError BASE/1003  Variable does not exist: CITY\r\nCalled from MAIN(" +
                        std::to_string(line) + ")  ");
}

}  // namespace
}  // namespace vx::testing
