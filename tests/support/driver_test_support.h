// Helpers for tests of the table driver: a temporary database folder that is the current directory,
// and file snapshots that prove that nothing was written.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dbfntx/format/coding.h"
#include "dbfntx/workarea.h"
#include "image_bytes.h"
#include "runtime/error.h"
#include "runtime_kit.h"
#include "test_support.h"
#include "tools/dbf_writer.h"

namespace vx::testing {

// The folder where the fixtures written by another xBase driver are kept.
inline std::filesystem::path fixtures_dir() {
  return std::filesystem::path(VX_FIXTURES_DIR) / "fixtures";
}

// Copies every file of a fixture folder into `to`, writable.
inline void copy_fixture(const std::string& name, const std::filesystem::path& to) {
  for (const auto& entry : std::filesystem::directory_iterator(fixtures_dir() / name)) {
    const auto target = to / entry.path().filename();
    std::filesystem::copy_file(entry.path(), target,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }
}

// A small table "parts" with its index "partcode" on CODE: A100 (record 2), B200 (record 1),
// C300 (record 3).
inline tools::TableSpec parts_table() {
  tools::TableSpec spec;
  spec.name = "parts";
  spec.index = "partcode";
  spec.key = "CODE";
  spec.fields = {{"CODE", 'C', 4, 0}, {"NAME", 'C', 10, 0}, {"QTY", 'N', 5, 0}};
  spec.records = {{"B200", "Bolt", "20"}, {"A100", "Anchor", "10"}, {"C300", "Clip", "30"}};
  return spec;
}

// The same index in the large-file form: page addresses as page numbers, flag 0x0200 set.
inline std::string to_large_file(std::string ntx) {
  ntx[1] = static_cast<char>(ntx[1] | 0x02);
  put32(ntx, 4, u32(ntx, 4) / 1024);
  for (size_t page = 1024; page + 1024 <= ntx.size(); page += 1024) {
    for (uint32_t i = 0; i <= u16(ntx, page); ++i) {
      const size_t item = page + u16(ntx, page + 2 + 2 * i);
      put32(ntx, item, u32(ntx, item) / 1024);
    }
  }
  return ntx;
}

// The bytes and modification time of each file of a folder.
struct FileState {
  std::string bytes;
  int64_t mtime_ns = 0;
  friend bool operator==(const FileState&, const FileState&) = default;
};
inline std::map<std::string, FileState> snapshot(const std::filesystem::path& dir) {
  std::map<std::string, FileState> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    struct stat st {};
    ::stat(entry.path().c_str(), &st);
    files[entry.path().filename().string()] = {
        read_file(entry.path()),
        static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  }
  return files;
}

// Another program that holds files the way the other xBase programs on Linux do: each opened
// read-write with a whole-file flock, shared or exclusive, taken without waiting. It is a child
// process that keeps its files until the object goes away.
class OtherProgram {
 public:
  enum class Hold { kShared, kExclusive };

  explicit OtherProgram(std::vector<std::pair<std::filesystem::path, Hold>> files) {
    int ready[2];
    int command[2];
    if (::pipe(ready) != 0 || ::pipe(command) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(command[1]);
      char ok = 'Y';
      for (const auto& [path, hold] : files) {
        const int fd = ::open(path.c_str(), O_RDWR);
        if (fd < 0 || ::flock(fd, (hold == Hold::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
          ok = 'N';
        }
      }
      (void)!::write(ready[1], &ok, 1);
      char c;
      while (::read(command[0], &c, 1) > 0) {
      }
      ::_exit(0);  // the files close, and their locks go, with the process
    }
    ::close(ready[1]);
    ::close(command[0]);
    command_ = command[1];
    char ok = 'N';
    (void)!::read(ready[0], &ok, 1);
    ::close(ready[0]);
    holding_ = ok == 'Y';
  }
  ~OtherProgram() {
    ::close(command_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  // True when the child got every file in the mode asked.
  bool holding() const { return holding_; }

  // Whether another program could open the file now in that mode (it lets go at once).
  static bool could_open(const std::filesystem::path& path, Hold hold) {
    OtherProgram probe({{path, hold}});
    return probe.holding();
  }

 private:
  pid_t pid_ = -1;
  int command_ = -1;
  bool holding_ = false;
};

// A test whose current directory is a fresh database folder, with a scripted error handler and
// Quit turned into QuitCalled (runtime_kit.h). Every table is closed at the end.
class DriverTest : public RuntimeTest {
 protected:
  void SetUp() override {
    saved_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override {
    DBCLOSEALL();
    std::filesystem::current_path(saved_dir_);
  }

  TempDir dir_;

 private:
  std::filesystem::path saved_dir_;
};

}  // namespace vx::testing
