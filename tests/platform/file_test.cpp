// Files shared with other programs: open errors as DOS codes, share modes emulated with flock as
// the other xBase programs on Linux do, one descriptor per file, and fcntl byte-range locks.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/lock_probe.h"
#include "support/test_support.h"

namespace vx::platform {
namespace {

namespace fs = std::filesystem;
using vx::testing::lock_held_by_me;
using vx::testing::note_left;
using vx::testing::TempDir;
using vx::testing::write_file;

constexpr uint64_t kLockAt = 1000000000;

// Runs `body` in a child process and gives its exit code.
int in_child(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether another process could take the whole-file lock the other programs take at open.
bool other_can_open(const fs::path& path, bool exclusive) {
  return in_child([&] {
           const int fd = ::open(path.c_str(), O_RDWR);
           return fd >= 0 && ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0 ? 0 : 1;
         }) == 0;
}

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "data.dbf";
    write_file(path_, "0123456789");
  }
  TempDir dir_;
  fs::path path_;
};

TEST_F(FileTest, OpenErrorsAsDosCodes) {
  write_file(dir_ / "plain", "x");
  fs::create_directory(dir_ / "folder");
  const struct {
    std::string path;
    int code;
  } cases[] = {
      {(dir_ / "missing.dbf").string(), kFileNotFound},
      {(dir_ / "nowhere").string() + "\\missing.dbf", kPathNotFound},
      {(dir_ / "plain").string() + "\\missing.dbf", kPathNotFound},
      {(dir_ / "folder").string(), kAccessDenied},
      {"", kFileNotFound},
      {path_.string() + std::string(1, '\0') + "x", kFileNotFound},
  };
  for (const auto& c : cases) {
    int code = 0;
    const File f = File::open(c.path, Share::kShared, &code);
    EXPECT_FALSE(f.is_open()) << c.path;
    EXPECT_EQ(code, c.code) << c.path;
  }
}

// A pipe, a device or a socket at a table's name is refused at once, whichever way it is opened:
// a blocking open of a pipe for reading would wait for a writer forever. Each open runs in a child
// process that an alarm ends, so that a wait fails the test instead of hanging it.
TEST_F(FileTest, APipeADeviceOrASocketIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo((dir_ / "pipe.dbf").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", dir_ / "zero.dbf");
  fs::create_symlink("pipe.dbf", dir_ / "to_pipe.ntx");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (dir_ / "socket.dbf").string();
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  for (const fs::path& path : {dir_ / "pipe.dbf", dir_ / "zero.dbf", dir_ / "to_pipe.ntx",
                               fs::path("/dev/null"), dir_ / "socket.dbf"}) {
    for (const bool read_only : {true, false}) {
      for (const Share share : {Share::kShared, Share::kExclusive}) {
        const int outcome = in_child([&] {
          ::alarm(5);
          int code = 0;
          const File f = File::open(path.string(), share, &code, read_only);
          return f.is_open() ? 1 : code == kNotPlainFile ? 0 : 2;
        });
        EXPECT_EQ(outcome, 0) << path << (read_only ? " for reading" : " for writing")
                              << (share == Share::kShared ? ", shared" : ", exclusive")
                              << " (1: opened, 2: another code, -1: it waited)";
      }
    }
  }
  ::close(listener);
}

TEST_F(FileTest, BackslashesReachTheFileSystemAsSlashes) {
  write_file(dir_ / "sub" / "x.ntx", "abc");
  int code = -1;
  File f = File::open(dir_.path().string() + "\\sub\\x.ntx", Share::kShared, &code);
  ASSERT_TRUE(f.is_open());
  EXPECT_EQ(code, 0);
  EXPECT_EQ(f.size(), 3u);
}

TEST_F(FileTest, ReadsAtOffsetsShortAtTheEnd) {
  int code = 0;
  File f = File::open(path_.string(), Share::kShared, &code);
  ASSERT_TRUE(f.is_open());
  EXPECT_EQ(f.size(), 10u);
  char buffer[8] = {};
  EXPECT_EQ(f.read_at(2, buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "234");
  EXPECT_EQ(f.read_at(7, buffer, 8), 3u);
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_EQ(f.read_at(50, buffer, 8), 0u);
  f.close();
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(f.read_at(0, buffer, 1), std::nullopt);
  EXPECT_EQ(f.size(), std::nullopt);
}

TEST_F(FileTest, ShareModesAgainstAnotherProgram) {
  int code = 0;
  {
    File shared = File::open(path_.string(), Share::kShared, &code);
    ASSERT_TRUE(shared.is_open());
    EXPECT_TRUE(other_can_open(path_, false));
    EXPECT_FALSE(other_can_open(path_, true));
  }
  {
    File exclusive = File::open(path_.string(), Share::kExclusive, &code);
    ASSERT_TRUE(exclusive.is_open());
    EXPECT_FALSE(other_can_open(path_, false));
  }
  EXPECT_TRUE(other_can_open(path_, true));  // closing let go
}

TEST_F(FileTest, AnotherProgramsHoldRefusesWithSharingViolation) {
  int ready[2];
  int done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(path_.c_str(), O_RDWR);
    const char ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'Y' : 'N';
    (void)!::write(ready[1], &ok, 1);
    char c;
    (void)!::read(done[0], &c, 1);
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'Y');
  int code = 0;
  EXPECT_FALSE(File::open(path_.string(), Share::kShared, &code).is_open());
  EXPECT_EQ(code, kSharingViolation);
  EXPECT_FALSE(File::open(path_.string(), Share::kExclusive, &code).is_open());
  EXPECT_EQ(code, kSharingViolation);
  (void)!::write(done[1], "x", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(File::open(path_.string(), Share::kExclusive, &code).is_open());
}

TEST_F(FileTest, SecondOpenInTheSameProcess) {
  int code = 0;
  File first = File::open(path_.string(), Share::kExclusive, &code);
  ASSERT_TRUE(first.is_open());
  EXPECT_FALSE(File::open(path_.string(), Share::kShared, &code).is_open());
  EXPECT_EQ(code, kSharingViolation);
  first.close();

  File a = File::open(path_.string(), Share::kShared, &code);
  ASSERT_TRUE(a.is_open());
  EXPECT_FALSE(File::open(path_.string(), Share::kExclusive, &code).is_open());
  EXPECT_EQ(code, kSharingViolation);
  File b = File::open(path_.string(), Share::kShared, &code);
  EXPECT_TRUE(b.is_open());
}

// Record locks belong to the process and go when any descriptor of the file closes: a second
// open of the same file must not cost the first its locks.
TEST_F(FileTest, ClosingASecondOpenKeepsTheFirstOnesLocks) {
  int code = 0;
  File a = File::open(path_.string(), Share::kShared, &code);
  ASSERT_TRUE(a.lock(kLockAt, 1, LockMode::kShared, true));
  EXPECT_EQ(lock_held_by_me(path_, kLockAt, 1), F_RDLCK);
  {
    File b = File::open(path_.string(), Share::kShared, &code);
    ASSERT_TRUE(b.is_open());
    File moved = std::move(b);
    EXPECT_FALSE(b.is_open());  // NOLINT: a moved-from file is closed
  }
  EXPECT_EQ(lock_held_by_me(path_, kLockAt, 1), F_RDLCK);
  EXPECT_TRUE(a.unlock(kLockAt, 1));
  EXPECT_EQ(lock_held_by_me(path_, kLockAt, 1), F_UNLCK);
}

TEST_F(FileTest, ByteRangeLocks) {
  int code = 0;
  File f = File::open(path_.string(), Share::kShared, &code);
  ASSERT_TRUE(f.lock(kLockAt, 1, LockMode::kExclusive, false));
  EXPECT_EQ(lock_held_by_me(path_, kLockAt, 1), F_WRLCK);
  EXPECT_EQ(lock_held_by_me(path_, kLockAt + 1, 1), F_UNLCK);
  ASSERT_TRUE(f.unlock(kLockAt, 1));
  // Far beyond the end of the file, where the other programs' 64-bit scheme locks.
  ASSERT_TRUE(f.lock(0x7FFFFFFF00000001ULL, 1, LockMode::kShared, false));
  EXPECT_TRUE(f.unlock(0x7FFFFFFF00000001ULL, 1));
  EXPECT_FALSE(f.lock(0x8000000000000000ULL, 1, LockMode::kShared, false));
}

TEST_F(FileTest, WaitingLockWaitsForAnotherProgram) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(path_.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockAt;
    lock.l_len = 1;
    ::fcntl(fd, F_SETLKW, &lock);
    (void)!::write(ready[1], "L", 1);
    ::usleep(200 * 1000);
    (void)!::write(ready[1], "R", 1);  // just before it lets go
    ::_exit(0);
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  int code = 0;
  File f = File::open(path_.string(), Share::kShared, &code);
  EXPECT_FALSE(f.lock(kLockAt, 1, LockMode::kShared, false));  // not waiting: refused
  EXPECT_TRUE(f.lock(kLockAt, 1, LockMode::kShared, true));    // waiting: granted once it goes
  // Granted only after the other program said it was letting go: the note is already there.
  EXPECT_EQ(note_left(ready[0]), 'R') << "the lock did not wait for the other program";
  ::close(ready[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
}

TEST_F(FileTest, ReadOnlyOpenTakesSharedRecordLocks) {
  int code = 0;
  File f = File::open(path_.string(), Share::kShared, &code, true);
  ASSERT_TRUE(f.is_open());
  EXPECT_TRUE(f.lock(kLockAt, 1, LockMode::kExclusive, false));
  EXPECT_EQ(lock_held_by_me(path_, kLockAt, 1), F_RDLCK);
}

// Every byte lock taken is counted until it is let go or its file closes.
TEST(HeldByteLocks, AreCountedUntilLetGoOrClosed) {
  TempDir dir;
  const std::string path = (dir.path() / "held.ntx").string();
  vx::testing::write_file(path, std::string(16, 'x'));
  int os_error = 0;
  File file = File::open(path, Share::kShared, &os_error);
  ASSERT_TRUE(file.is_open());
  EXPECT_TRUE(files_with_byte_locks().empty());
  ASSERT_TRUE(file.lock(kLockAt, 1, LockMode::kShared, false));
  EXPECT_EQ(files_with_byte_locks(), std::vector<std::string>{path});
  file.unlock(kLockAt, 1);
  EXPECT_TRUE(files_with_byte_locks().empty());
  ASSERT_TRUE(file.lock(kLockAt, 1, LockMode::kShared, false));
  file.close();
  EXPECT_TRUE(files_with_byte_locks().empty());
}

// Each call that may wait ends the process, naming the file, while a byte lock is held, and goes
// on once none is.
TEST(HeldByteLocks, AreRefusedWhereTheProgramMayWait) {
  if (!VX_LOCKS_CHECKED) {
    GTEST_SKIP() << "built without VX_CHECK_LOCKS: the calls that may wait do not look";
  }
  TempDir dir;
  const std::string folder = dir.path().string();
  const std::string path = (dir.path() / "held.ntx").string();
  vx::testing::write_file(path, std::string(16, 'x'));
  const std::string here = fs::current_path().string();
  const struct {
    const char* call;
    const char* while_what;
    std::function<void()> run;
  } cases[] = {
      {"folder_exists", "while a folder is looked up", [&] { folder_exists(folder); }},
      {"file_matches", "while a file is looked up", [&] { file_matches(path); }},
      {"list_folder", "while a folder is listed", [&] { list_folder(folder); }},
      {"folder_ignores_case", "while a folder is looked up",
       [&] {
         folder_ignores_case(folder, {FolderEntry{"held.ntx", true}});
       }},
      {"change_dir", "while the current directory changes", [&] { change_dir(here); }},
      {"make_folders", "while a child program runs", [&] { make_folders(folder + "/new"); }},
  };
  int os_error = 0;
  File file = File::open(path, Share::kShared, &os_error);
  ASSERT_TRUE(file.is_open());
  ASSERT_TRUE(file.lock(kLockAt, 1, LockMode::kShared, false));
  for (const auto& c : cases) {
    EXPECT_DEATH(c.run(), std::string("a byte lock on .*held.ntx is held ") + c.while_what)
        << c.call;
  }
  file.unlock(kLockAt, 1);
  for (const auto& c : cases) c.run();
  EXPECT_TRUE(fs::is_directory(dir.path() / "new"));
}

}  // namespace
}  // namespace vx::platform
