// A read or a lock that the system refuses is no damage: it is "Read error" (1010) with the
// system's code, and Retry reads again. Damage found in the bytes stays "Corruption detected".
// The failures are injected at the driver's file seam.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dbfntx/workarea.h"
#include "driver_test_support.h"
#include "locking_writer.h"
#include "runtime/console_handler.h"
#include "seam_files.h"

namespace vx::testing {
namespace {

class ReadErrorsTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    tools::write_table(dir_.path(), parts_table());
  }

  // Opens parts shared with its index; the first key, A100, is record 2.
  void open_parts() {
    ASSERT_TRUE(DBUSEAREA(false, "parts", true));
    ORDLISTADD("partcode");
    ASSERT_EQ(RECNO(), 2u);
  }

  void fail(const std::string& file, int reads, int locks, int os_code) {
    seam_.failing_file = file;
    seam_.failing_reads = reads;
    seam_.failing_locks = locks;
    seam_.os_code = os_code;
  }

  SeamFiles seam_;
};

void expect_read_error(const RuntimeError& e, const std::string& file, int os_code) {
  EXPECT_EQ(error_message(e), "Error DBFNTX/1010  Read error: " + file);
  EXPECT_EQ(e.gen_code, GenCode::kRead);
  EXPECT_EQ(e.os_code, os_code);
  EXPECT_TRUE(e.can_retry);
  EXPECT_FALSE(e.can_default);
}

struct FailureCase {
  const char* name;
  const char* file;  // whose reads or locks fail
  int reads;
  int locks;
  std::function<void()> operation;  // on parts open with its index, at A100
  uint64_t recno_after;             // once Retry succeeded
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ReadFailureTest : public ReadErrorsTest, public ::testing::WithParamInterface<FailureCase> {};

// Each failure asks once, with Quit and Retry; Retry reads again and the operation goes on as if
// nothing had happened.
TEST_P(ReadFailureTest, AsksWithTheSystemCodeAndRetryReadsAgain) {
  const FailureCase& c = GetParam();
  open_parts();
  fail(c.file, c.reads, c.locks, 30);
  handler_.answers = {Answer::kRetry};
  c.operation();
  ASSERT_EQ(handler_.asked.size(), 1u);
  expect_read_error(handler_.asked[0], c.file, 30);
  EXPECT_EQ(dialog_for(handler_.asked[0]).choices, (std::vector<std::string>{"Quit", "Retry"}));
  EXPECT_EQ(RECNO(), c.recno_after);
  EXPECT_FALSE(EOF_());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ReadFailureTest,
    ::testing::Values(
        FailureCase{"PageOnSeek", "partcode.ntx", 1, 0, [] { EXPECT_TRUE(DBSEEK("C300")); }, 3},
        FailureCase{"PageOnSkip", "partcode.ntx", 1, 0, [] { DBSKIP(); }, 1},
        FailureCase{"LockRefused", "partcode.ntx", 0, 1, [] { EXPECT_TRUE(DBSEEK("B200")); }, 1},
        FailureCase{"RecordOnSeek", "parts.dbf", 1, 0, [] { EXPECT_TRUE(DBSEEK("C300")); }, 3},
        FailureCase{"RecordOnSkip", "parts.dbf", 1, 0, [] { DBSKIP(); }, 1}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(ReadErrorsTest, FailedTableHeaderReadAsksAndRetryOpens) {
  fail("parts.dbf", 1, 0, 5);
  handler_.answers = {Answer::kRetry};
  EXPECT_TRUE(DBUSEAREA(false, "parts", true));
  ASSERT_EQ(handler_.asked.size(), 1u);
  expect_read_error(handler_.asked[0], "parts.dbf", 5);
  EXPECT_EQ(FIELD("CODE").text(), "B200");
}

TEST_F(ReadErrorsTest, FailedIndexReadOnOpenAsksAndRetryOpens) {
  ASSERT_TRUE(DBUSEAREA(false, "parts", true));
  fail("partcode.ntx", 1, 0, 30);
  handler_.answers = {Answer::kRetry};
  ORDLISTADD("partcode");
  ASSERT_EQ(handler_.asked.size(), 1u);
  expect_read_error(handler_.asked[0], "partcode.ntx", 30);
  EXPECT_EQ(RECNO(), 2u);
  EXPECT_TRUE(DBSEEK("C300"));
}

// A table whose size cannot be had at its open is not an empty table: the open asks with the read
// error, and Retry opens it.
TEST_F(ReadErrorsTest, FailedTableSizeOnOpenAsksAndRetryOpens) {
  seam_.failing_sizes = 3;  // the open measures twice before it gives up; its retry once more
  fail("parts.dbf", 0, 0, 30);
  handler_.answers = {Answer::kRetry};
  EXPECT_TRUE(DBUSEAREA(false, "parts", true));
  ASSERT_EQ(handler_.asked.size(), 1u);
  expect_read_error(handler_.asked[0], "parts.dbf", 30);
  EXPECT_FALSE(EOF_());
  EXPECT_EQ(FIELD("CODE").text(), "B200");
}

// A writer appended D400 (record 4) after the table was measured at three records. A record past
// the count is measured for again before it is called damage or the end; a size the system will
// not give then is a read error, as a refused read is: Retry measures again and finds the record.
TEST_F(ReadErrorsTest, AFailedRemeasureAsksWithTheReadErrorAndRetryMeasuresAgain) {
  tools::TableSpec grown = parts_table();
  grown.records.push_back({"D400", "Dowel", "40"});
  std::string grown_index = tools::ntx_image(grown);
  grown_index[2] = 2;  // the update counter moved on
  const struct {
    const char* name;
    bool indexed;                     // opened with partcode (at A100), or alone (at record 1)
    std::function<void()> before;     // before the writer
    std::function<void()> operation;  // after it, with the next size failing
  } cases[] = {
      {"a seek to a key whose record is past the count", true, [] {},
       [] { EXPECT_TRUE(DBSEEK("D400")); }},
      {"a skip past the last record", false, [] {}, [] { DBSKIP(3); }},
      {"a skip back from the end", false, [] { DBSKIP(3); }, [] { DBSKIP(-1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DBCLOSEALL();
    tools::write_table(dir_.path(), parts_table());
    handler_.asked.clear();
    if (c.indexed) {
      open_parts();
    } else {
      ASSERT_TRUE(DBUSEAREA(false, "parts", true));
    }
    c.before();
    ASSERT_TRUE(rewrite_in_place(dir_ / "parts.dbf", tools::dbf_image(grown)));
    ASSERT_TRUE(rewrite_in_place(dir_ / "partcode.ntx", grown_index));
    fail("parts.dbf", 0, 0, 30);
    seam_.failing_sizes = 1;
    handler_.answers = {Answer::kRetry};
    try {
      c.operation();
    } catch (const QuitCalled& q) {
      ADD_FAILURE() << "the run ended: " << error_message(q.error);
      continue;
    }
    EXPECT_EQ(handler_.asked.size(), 1u);
    if (!handler_.asked.empty()) expect_read_error(handler_.asked[0], "parts.dbf", 30);
    EXPECT_EQ(RECNO(), 4u);
    EXPECT_FALSE(EOF_());
    EXPECT_EQ(FIELD("CODE").text(), "D400");
  }
}

// Quit on a read error ends the run with the system's code in the report.
TEST_F(ReadErrorsTest, QuitReportsTheReadErrorWithTheSystemCode) {
  open_parts();
  fail("partcode.ntx", 0, 1, 33);
  const QuitCalled q = quit_of([] { DBSEEK("B200"); });
  EXPECT_EQ(q.report.substr(0, q.report.find("\r\nCalled")),
            "\r\nError DBFNTX/1010  Read error: partcode.ntx (DOS Error 33)");
  ASSERT_EQ(handler_.asked.size(), 1u);
}

// A lock refused again and again asks each time; the answers decide, nothing loops on its own.
TEST_F(ReadErrorsTest, EveryRetryTriesTheLockAgain) {
  open_parts();
  fail("partcode.ntx", 0, 3, 33);
  handler_.answers = {Answer::kRetry, Answer::kRetry, Answer::kRetry};
  EXPECT_TRUE(DBSEEK("C300"));
  EXPECT_EQ(handler_.asked.size(), 3u);
  EXPECT_EQ(RECNO(), 3u);
}

// Damage in the bytes is still corruption, whatever the seam does.
TEST_F(ReadErrorsTest, DamageStaysCorruption) {
  std::string ntx = read_file(dir_ / "partcode.ntx");
  put32(ntx, 4, 999 * 1024);  // the root page lies past the end of the file
  write_file(dir_ / "partcode.ntx", ntx);
  ASSERT_TRUE(DBUSEAREA(false, "parts", true));
  const RuntimeError e = expect_quit([] { ORDLISTADD("partcode"); });
  EXPECT_EQ(error_message(e), "Error DBFNTX/1012  Corruption detected: partcode.ntx");
  EXPECT_EQ(e.os_code, 0);
}

// DBSKIP stops at the ends it reaches: a huge count is not counted down step by step.
TEST_F(ReadErrorsTest, SkipStopsAtTheEndsOfTheIndex) {
  open_parts();
  seam_.recording = true;
  DBSKIP(INT64_MAX);
  EXPECT_TRUE(EOF_());
  DBSKIP(INT64_MIN + 1);
  EXPECT_EQ(FIELD("CODE").text(), "A100");
  seam_.recording = false;
  EXPECT_LT(seam_.reads.size(), 40u);
}

TEST_F(ReadErrorsTest, SkipStopsAtTheEndsOfTheTable) {
  ASSERT_TRUE(DBUSEAREA(false, "parts", true));
  DBSKIP(INT64_MAX);
  EXPECT_TRUE(EOF_());
  DBSKIP(INT64_MIN + 1);
  EXPECT_EQ(RECNO(), 1u);
}

}  // namespace
}  // namespace vx::testing
