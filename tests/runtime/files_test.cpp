#include "runtime/files.h"

#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <csignal>
#include <vector>

#include "platform/platform.h"
#include "test_support.h"

namespace vx {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::visible;
using testing::write_file;

TEST(Memowrit, WritesTextThenEndMark) {
  TempDir dir;
  const auto path = dir / "vorlix.tmp";
  EXPECT_TRUE(MEMOWRIT(path.string(), "T1\r\nINVALID DATA\r\n"));
  EXPECT_EQ(read_file(path), "T1\r\nINVALID DATA\r\n\x1A");
}

TEST(Memowrit, ReplacesALongerFileEntirely) {
  TempDir dir;
  const auto path = dir / "vorlix.tmp";
  write_file(path, std::string(500, 'x'));
  EXPECT_TRUE(MEMOWRIT(path.string(), "ab"));
  EXPECT_EQ(read_file(path), "ab\x1A");
}

// A disk that fills (here: the file-size limit, its signal ignored, so writes come back short and
// then fail) leaves a head of the text without the end mark, and none of the earlier content.
TEST(Memowrit, ShortWriteLeavesNoEndMark) {
  TempDir dir;
  const auto path = dir / "vorlix.tmp";
  for (const rlim_t limit : {rlim_t{0}, rlim_t{3}, rlim_t{9}}) {
    SCOPED_TRACE(limit);
    write_file(path, std::string(500, 'x') + "\x1A");
    const pid_t child = fork();
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit small{limit, limit};
      setrlimit(RLIMIT_FSIZE, &small);
      _exit(MEMOWRIT(path.string(), "T1\r\nINVALID DATA\r\n") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "a short write counted as written";
    EXPECT_EQ(visible(read_file(path)),
              visible(std::string("T1\r\nINVALID DATA\r\n").substr(0, limit)));
  }
}

// A write the system cuts short, with a later one that would go through: the rest follows in the
// next write, and where nothing more goes in, the end mark does not go after the cut-off text.
TEST(Memowrit, ShortWriteFollowedByOneThatSucceeds) {
  const std::string text = "T1\r\nINVALID DATA\r\n";
  const struct {
    const char* name;
    std::vector<std::ptrdiff_t> writes;  // the bytes each write takes (-1: fails); then all
    std::string left;
    bool written;
  } cases[] = {
      {"short, then the rest", {3}, text + "\x1A", true},
      {"short, failed, then through", {3, -1}, text.substr(0, 3), false},
      {"nothing taken, then through", {0}, "", false},
  };
  TempDir dir;
  const auto path = dir / "vorlix.tmp";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(path, std::string(500, 'x') + "\x1A");
    size_t asked = 0;
    const platform::WriteFault previous =
        platform::set_write_fault([&](std::string_view rest) -> std::ptrdiff_t {
          const size_t write = asked++;
          return write < c.writes.size() ? c.writes[write] : std::ssize(rest);
        });
    const bool written = MEMOWRIT(path.string(), text);
    platform::set_write_fault(previous);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(visible(read_file(path)), visible(c.left));
  }
}

TEST(Memowrit, TakesBackslashPaths) {
  TempDir dir;
  std::filesystem::create_directories(dir / "a" / "b");
  EXPECT_TRUE(MEMOWRIT((dir.path() / "a").string() + "\\b\\r.tmp", ""));
  EXPECT_EQ(read_file(dir / "a" / "b" / "r.tmp"), "\x1A");
}

TEST(Memowrit, LeavesAReadOnlyFileAsItWas) {
  TempDir dir;
  const auto path = dir / "vorlix.tmp";
  write_file(path, "earlier");
  chmod(path.c_str(), 0444);
  EXPECT_FALSE(MEMOWRIT(path.string(), "new"));
  EXPECT_EQ(read_file(path), "earlier");
}

// Read-only is a file that was there without any write permission; one the write makes is
// written, whatever permissions the creation mask left it.
TEST(Memowrit, WritesAFileItMakesUnderAMaskWithoutWritePermission) {
  TempDir dir;
  const auto path = dir / "vorlix.tmp";
  const mode_t mask = umask(0222);
  const bool written = MEMOWRIT(path.string(), "new");
  umask(mask);
  EXPECT_TRUE(written);
  EXPECT_EQ(read_file(path), "new\x1A");
  EXPECT_FALSE(MEMOWRIT(path.string(), "again"));  // now it was there, without write permission
  EXPECT_EQ(read_file(path), "new\x1A");
}

TEST(Memowrit, FailsWithoutWritingWhereNothingCanBeCreated) {
  TempDir dir;
  std::filesystem::create_directory(dir / "vorlix.tmp");
  EXPECT_FALSE(MEMOWRIT((dir / "vorlix.tmp").string(), "x"));
  EXPECT_FALSE(MEMOWRIT((dir / "missing" / "vorlix.tmp").string(), "x"));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(Memowrit, RefusesANameHoldingNul) {
  TempDir dir;
  // Cut at the NUL, the name would be that of the result file.
  EXPECT_FALSE(MEMOWRIT((dir / "vorlix.tmp").string() + std::string("\0x", 2), "x"));
  EXPECT_FALSE(std::filesystem::exists(dir / "vorlix.tmp"));
}

TEST(Memowrit, LeavesAFileAnotherProcessHoldsAsItWas) {
  TempDir dir;
  const auto path = dir / "vorlix.tmp";
  write_file(path, "held");
  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(path.c_str(), O_RDWR);
    flock(fd, LOCK_EX);
    char c = 1;
    (void)!write(ready[1], &c, 1);
    (void)!read(release[0], &c, 1);
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_FALSE(MEMOWRIT(path.string(), "new"));
  (void)!write(release[1], &c, 1);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(read_file(path), "held");
  EXPECT_TRUE(MEMOWRIT(path.string(), "new"));
  EXPECT_EQ(read_file(path), "new\x1A");
}

}  // namespace
}  // namespace vx
