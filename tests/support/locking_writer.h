// Another program's writer, for tests of what a reader does while a writer holds the index: in a
// child process it takes the writers' lock (the index's read-lock byte, exclusively), makes its
// change, and lets go only once a reader waits for the byte, so that the reader is sure to have
// blocked in the middle of whatever it was doing. POSIX only.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "test_support.h"

namespace vx::testing {

// Whether a process waits for a record lock on the file with this inode (/proc/locks marks a
// waiting request with "->").
inline bool someone_waits_on(ino_t inode) {
  const std::string locks = read_file("/proc/locks");
  const std::string file = ":" + std::to_string(inode) + " ";
  size_t from = 0;
  while (from < locks.size()) {
    size_t end = locks.find('\n', from);
    if (end == std::string::npos) end = locks.size();
    const std::string line = locks.substr(from, end - from);
    if (line.find("->") != std::string::npos && line.find(file) != std::string::npos) return true;
    from = end + 1;
  }
  return false;
}

class LockingWriter {
 public:
  // In the child, with the lock held: `change` runs at once (false: it failed, and the
  // constructor throws), then, once a reader waits for the byte or after ten seconds,
  // `before_letting_go`. The constructor returns when `change` has run.
  LockingWriter(const std::filesystem::path& index, std::function<bool(int fd)> change,
                std::function<void(int fd)> before_letting_go) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(done_) != 0) throw std::runtime_error("pipe failed");
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(done_[0]);
      const int fd = ::open(index.c_str(), O_RDWR);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      lock.l_start = 1000000000;
      lock.l_len = 1;
      struct stat st {};
      const char ok =
          fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 && ::fstat(fd, &st) == 0 && change(fd);
      (void)!::write(ready[1], &ok, 1);
      char seen = 0;
      for (int tick = 0; tick < 1000 && !seen; ++tick) {
        seen = someone_waits_on(st.st_ino) ? 1 : 0;
        if (!seen) ::usleep(10000);
      }
      ::usleep(50000);
      before_letting_go(fd);
      (void)!::write(done_[1], &seen, 1);
      lock.l_type = F_UNLCK;
      ::fcntl(fd, F_SETLK, &lock);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done_[1]);
    char ok = 0;
    const bool told = ::read(ready[0], &ok, 1) == 1;
    ::close(ready[0]);
    if (!told || ok != 1) throw std::runtime_error("the writer could not take its lock");
  }
  ~LockingWriter() {
    ::close(done_[0]);
    ::waitpid(child_, nullptr, 0);
  }
  LockingWriter(const LockingWriter&) = delete;
  LockingWriter& operator=(const LockingWriter&) = delete;

  // Waits for the writer to let go; whether it saw a reader wait for the byte.
  bool saw_a_reader_wait() {
    char seen = 0;
    return ::read(done_[0], &seen, 1) == 1 && seen == 1;
  }

 private:
  pid_t child_ = -1;
  int done_[2] = {-1, -1};
};

// Replaces the whole contents of the file in place (the same file, as a writer changes it).
inline bool rewrite_in_place(const std::filesystem::path& file, const std::string& bytes) {
  const int fd = ::open(file.c_str(), O_RDWR);
  if (fd < 0) return false;
  const bool ok =
      ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()) &&
      ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
  ::close(fd);
  return ok;
}

}  // namespace vx::testing
