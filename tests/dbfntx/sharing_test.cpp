// Sharing tables and indexes with other programs: share modes as the other xBase programs emulate
// them on Linux, the index read lock, and a tree that changes between two steps.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "dbfntx/workarea.h"
#include "driver_test_support.h"

namespace vx::testing {
namespace {

using Hold = OtherProgram::Hold;

class SharingTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    tools::write_table(dir_.path(), parts_table());
  }
  std::filesystem::path dbf() const { return dir_ / "parts.dbf"; }
  std::filesystem::path ntx() const { return dir_ / "partcode.ntx"; }
};

TEST_F(SharingTest, SharedHolderLetsASharedOpenIn) {
  OtherProgram other({{dbf(), Hold::kShared}, {ntx(), Hold::kShared}});
  ASSERT_TRUE(other.holding());
  ASSERT_TRUE(DBUSEAREA(false, "parts", true));
  EXPECT_FALSE(NETERR());
  ORDLISTADD("partcode");
  EXPECT_FALSE(NETERR());
  EXPECT_TRUE(DBSEEK("C300"));
  EXPECT_TRUE(handler_.asked.empty());
}

struct RefusedCase {
  std::string name;  // what the other program holds "Vs" what we ask for
  Hold other_holds;
  std::optional<bool> we_ask_shared;  // nullopt: the exclusive setting decides (exclusive)
};

class RefusedOpenTest : public SharingTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedOpenTest, FailsQuietlyWithTheNetworkErrorFlag) {
  OtherProgram other({{dbf(), GetParam().other_holds}});
  ASSERT_TRUE(other.holding());
  EXPECT_FALSE(DBUSEAREA(false, "parts", GetParam().we_ask_shared));
  EXPECT_TRUE(NETERR());
  EXPECT_TRUE(handler_.asked.empty()) << "a sharing violation must not be shown";
  EXPECT_EQ(SELECT("PARTS"), 0);
  EXPECT_TRUE(EOF_());
}

INSTANTIATE_TEST_SUITE_P(
    Holders, RefusedOpenTest,
    ::testing::Values(RefusedCase{"ExclusiveVsShared", Hold::kExclusive, true},
                      RefusedCase{"ExclusiveVsExclusive", Hold::kExclusive, false},
                      RefusedCase{"SharedVsExclusive", Hold::kShared, std::nullopt}),
    [](const auto& p) { return p.param.name; });

TEST_F(SharingTest, OurOpensKeepOtherProgramsOutAsTheyShould) {
  ASSERT_TRUE(DBUSEAREA(false, "parts", true));
  ORDLISTADD("partcode");
  EXPECT_TRUE(OtherProgram::could_open(dbf(), Hold::kShared));
  EXPECT_FALSE(OtherProgram::could_open(dbf(), Hold::kExclusive));
  EXPECT_FALSE(OtherProgram::could_open(ntx(), Hold::kExclusive));
  DBCLOSEAREA();
  EXPECT_TRUE(OtherProgram::could_open(dbf(), Hold::kExclusive));
  EXPECT_TRUE(OtherProgram::could_open(ntx(), Hold::kExclusive));

  ASSERT_TRUE(DBUSEAREA(false, "parts", std::nullopt));  // exclusive by the setting
  ORDLISTADD("partcode");
  EXPECT_FALSE(OtherProgram::could_open(dbf(), Hold::kShared));
  EXPECT_FALSE(OtherProgram::could_open(ntx(), Hold::kShared));
}

TEST_F(SharingTest, IndexHeldExclusivelyLeavesTheTableUnindexed) {
  OtherProgram other({{ntx(), Hold::kExclusive}});
  ASSERT_TRUE(other.holding());
  ASSERT_TRUE(DBUSEAREA(false, "parts", true));
  ORDLISTADD("partcode");
  EXPECT_TRUE(NETERR());
  EXPECT_TRUE(handler_.asked.empty());
  handler_.answers = {Answer::kDefault};
  EXPECT_FALSE(DBSEEK("A100"));
  ASSERT_EQ(handler_.asked.size(), 1u);
  EXPECT_EQ(handler_.asked[0].sub_code, 1201);
}

TEST_F(SharingTest, SameFileTwiceInOneProcess) {
  ASSERT_TRUE(DBUSEAREA(false, "parts", false));
  EXPECT_FALSE(DBUSEAREA(true, "parts", true));  // our own exclusive open is in the way
  EXPECT_TRUE(NETERR());
  EXPECT_EQ(SELECT(), 2);
  DBSELECTAREA(1);
  DBCLOSEAREA();
  ASSERT_TRUE(DBUSEAREA(false, "parts", true));
  ASSERT_TRUE(DBUSEAREA(true, "parts", true));  // two shared opens share one descriptor
  EXPECT_EQ(SELECT(), 2);
  DBCLOSEAREA();  // closing one leaves the other working
  DBSELECTAREA(1);
  ORDLISTADD("partcode");
  EXPECT_TRUE(DBSEEK("B2"));
  EXPECT_EQ(FIELD("NAME").text(), "Bolt      ");
}

// A program updating the index holds its write lock (byte 1,000,000,000 of the index file,
// exclusive); a seek waits until it lets go. The writer notes in a pipe when it lets go, so a
// seek that came back before then finds the pipe empty.
TEST_F(SharingTest, SeekWaitsWhileAWriterHoldsTheIndexLock) {
  ASSERT_TRUE(DBUSEAREA(false, "parts", true));
  ORDLISTADD("partcode");
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t writer = ::fork();
  if (writer == 0) {
    const int fd = ::open(ntx().c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 1000000000;
    lock.l_len = 1;
    const char state = ::fcntl(fd, F_SETLKW, &lock) == 0 ? 'L' : 'E';
    (void)!::write(pipe_fds[1], &state, 1);
    ::usleep(300 * 1000);
    (void)!::write(pipe_fds[1], "R", 1);
    ::_exit(0);  // lets go of the lock
  }
  ::close(pipe_fds[1]);
  char state = 0;
  ASSERT_EQ(::read(pipe_fds[0], &state, 1), 1);
  ASSERT_EQ(state, 'L');
  EXPECT_TRUE(DBSEEK("C300"));
  EXPECT_EQ(note_left(pipe_fds[0]), 'R') << "the seek did not wait for the writer";
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(writer, &status, 0);
}

// Another program changes the index between two steps (keys added before and after ours, one
// key gone, update counter bumped); the next step goes on from the current key in the new tree.
TEST_F(SharingTest, SkipAfterAnotherProgramChangedTheIndex) {
  tools::TableSpec spec = parts_table();
  for (int i = 0; i < 40; ++i) spec.records.push_back({"M" + std::to_string(100 + i), "m", "1"});
  tools::write_table(dir_.path(), spec);
  ASSERT_TRUE(DBUSEAREA(false, "parts", true));
  ORDLISTADD("partcode");
  ASSERT_TRUE(DBSEEK("M110"));
  ASSERT_EQ(RECNO(), 14u);

  // The table grows first, then the index is rewritten, as writers do. A second M110 now
  // follows ours, where the old tree had M111.
  for (int i = 0; i < 60; ++i) {
    spec.records.push_back({(i % 2 ? "K" : "N") + std::to_string(100 + i), "n", "2"});
  }
  spec.records.push_back({"M110", "second", "3"});
  std::string new_ntx = tools::ntx_image(spec);
  new_ntx[2] = 2;
  write_file(dir_ / "parts.dbf", tools::dbf_image(spec));
  write_file(dir_ / "partcode.ntx", new_ntx);
  DBSKIP();
  EXPECT_EQ(RECNO(), spec.records.size());
  DBSKIP();
  EXPECT_EQ(FIELD("CODE").text(), "M111");
  DBSKIP(-1);
  DBSKIP(-1);
  DBSKIP(-1);
  EXPECT_EQ(FIELD("CODE").text(), "M109");

  // The current key and the one after it disappear: the next step lands on the first key
  // after it in the new tree.
  ASSERT_TRUE(DBSEEK("M120"));
  ASSERT_EQ(RECNO(), 24u);
  spec.records[23][0] = "Z999";
  spec.records[24][0] = "Z998";
  new_ntx = tools::ntx_image(spec);
  new_ntx[2] = 3;
  write_file(dir_ / "partcode.ntx", new_ntx);
  DBSKIP();
  EXPECT_EQ(FIELD("CODE").text(), "M122");
}

}  // namespace
}  // namespace vx::testing
