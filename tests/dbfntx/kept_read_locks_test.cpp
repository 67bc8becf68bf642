// Index read locks kept from one operation to the next while a TableWork lives: what keeping one
// saves, and every event that lets it go, so that no writer ever waits on the user, on a second
// lock or on a run that is done with the index.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "dbfntx/workarea.h"
#include "driver_test_support.h"
#include "lock_probe.h"
#include "seam_files.h"

namespace vx::testing {
namespace {

class KeptReadLocksTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    tools::write_table(dir_.path(), parts_table());
    tools::TableSpec other = parts_table();
    other.name = "other";
    other.index = "othcode";
    tools::write_table(dir_.path(), other);
  }

  // Opens the table shared in a new work area, with its index.
  static void open_parts(const char* table = "parts", const char* index = "partcode") {
    ASSERT_TRUE(DBUSEAREA(true, table, true));
    ORDLISTADD(index);
  }

  SeamFiles seam_;
};

TEST_F(KeptReadLocksTest, TheNextOperationNeitherLocksNorReadsTheHeaderAgain) {
  const TableWork keep;
  open_parts();
  EXPECT_TRUE(holds_shared_read_lock("partcode.ntx"));
  const int locks = seam_.locks_taken;
  seam_.recording = true;
  EXPECT_TRUE(DBSEEK("C300"));
  DBSKIP(-1);
  seam_.recording = false;
  EXPECT_EQ(FIELD("CODE").text(), "B200");
  EXPECT_EQ(seam_.locks_taken, locks);
  for (const SeamFiles::Read& read : seam_.reads) {
    EXPECT_NE(read.file, "partcode.ntx") << "read at " << read.offset;
  }
  EXPECT_TRUE(holds_shared_read_lock("partcode.ntx"));
}

TEST_F(KeptReadLocksTest, IsLetGoAtEveryEventThatCouldKeepAWriterWaiting) {
  struct Case {
    const char* event;
    std::function<void(std::optional<TableWork>& keep)> run;
    bool other_index_kept;  // the other table's index keeps the lock afterwards instead
  };
  const Case cases[] = {
      {"the table work ends", [](auto& keep) { keep.reset(); }, false},
      {"the work area closes", [](auto&) { DBCLOSEAREA(); }, false},
      {"another index opens", [](auto&) { open_parts("other", "othcode"); }, true},
      {"another index seeks",
       [](auto&) {
         DBSELECTAREA("OTHER");
         DBSEEK("A100");
       },
       true},
      {"another index skips",
       [](auto&) {
         DBSELECTAREA("OTHER");
         DBSKIP(1);
       },
       true},
      {"an error is put to the handler",
       [this](auto&) {
         handler_.answers = {Answer::kDefault};
         RuntimeError e = argument_error(1001, "test");
         e.can_default = true;
         raise(e);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    DBCLOSEALL();
    std::optional<TableWork> keep(std::in_place);
    // The other table's index is open and has let go, for the cases that use it.
    open_parts("other", "othcode");
    open_parts();
    ASSERT_TRUE(DBSEEK("B200"));
    ASSERT_TRUE(holds_shared_read_lock("partcode.ntx"));
    ASSERT_FALSE(holds_shared_read_lock("othcode.ntx"));

    // Whether the first index still held its lock when the handler was asked, or when the other
    // index read anything: the other's lock comes only after the first's is gone.
    bool held_meanwhile = false;
    handler_.on_ask = [&] { held_meanwhile |= holds_shared_read_lock("partcode.ntx"); };
    seam_.probe = [&](const std::string& file) {
      if (file == "othcode.ntx") held_meanwhile |= holds_shared_read_lock("partcode.ntx");
      return false;
    };
    seam_.recording = true;
    c.run(keep);
    seam_.recording = false;
    seam_.probe = nullptr;
    handler_.on_ask = nullptr;

    EXPECT_FALSE(held_meanwhile);
    EXPECT_FALSE(holds_shared_read_lock("partcode.ntx"));
    EXPECT_EQ(holds_shared_read_lock("othcode.ntx"), c.other_index_kept);
  }
}

// A writer that comes while the lock is kept waits until it is let go, then goes ahead; a seek
// of ours after that takes the lock again and sees the writer's change.
TEST_F(KeptReadLocksTest, AWriterWaitsUntilTheLockIsLetGoAndItsChangeIsSeen) {
  std::optional<TableWork> keep(std::in_place);
  open_parts();
  ASSERT_TRUE(DBSEEK("A100"));
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t writer = ::fork();
  if (writer == 0) {
    const int fd = ::open("partcode.ntx", O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 1000000000;
    lock.l_len = 1;
    char state = ::fcntl(fd, F_SETLK, &lock) == 0 ? 'G' : 'W';  // granted or waiting
    (void)!::write(pipe_fds[1], &state, 1);
    if (state == 'W') state = ::fcntl(fd, F_SETLKW, &lock) == 0 ? 'L' : 'E';
    // The update: C300 becomes A050, so it comes first; the update counter goes up.
    tools::TableSpec spec = parts_table();
    spec.records[2][0] = "A050";
    std::string ntx = tools::ntx_image(spec);
    ntx[2] = 9;
    (void)!::pwrite(fd, ntx.data(), ntx.size(), 0);
    (void)!::write(pipe_fds[1], &state, 1);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  char state = 0;
  ASSERT_EQ(::read(pipe_fds[0], &state, 1), 1);
  EXPECT_EQ(state, 'W') << "the writer was not kept out";
  keep.reset();
  ASSERT_EQ(::read(pipe_fds[0], &state, 1), 1);
  EXPECT_EQ(state, 'L');
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(writer, &status, 0);
  ASSERT_TRUE(DBSEEK("A"));
  EXPECT_EQ(RECNO(), 3u);
}

// The large-file scheme's exclusive base byte (every 16th read lock) shuts other readers out too:
// it is let go at once even where locks are kept.
TEST_F(KeptReadLocksTest, AnExclusiveReadLockIsNeverKept) {
  write_file(dir_ / "partcode.ntx", to_large_file(read_file(dir_ / "partcode.ntx")));
  open_parts();  // the first read lock
  for (int lock = 2; lock < 16; ++lock) ASSERT_TRUE(DBSEEK("B200"));
  const TableWork keep;
  ASSERT_TRUE(DBSEEK("C300"));  // the 16th: the base, exclusive
  EXPECT_FALSE(holds_large_file_read_lock("partcode.ntx"));
  ASSERT_TRUE(DBSEEK("A100"));  // the 17th: one byte of the pool, shared
  EXPECT_TRUE(holds_large_file_read_lock("partcode.ntx"));
}

}  // namespace
}  // namespace vx::testing
