// Helpers for tests of the table driver: a scripted error handler, Quit observed as an exception,
// a temporary database folder that is the current directory, and file snapshots that prove that
// nothing was written.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dbfntx/workarea.h"
#include "runtime/error.h"
#include "test_support.h"
#include "tools/dbf_writer.h"

namespace vx::testing {

// Thrown by the test Quit action, so that a test sees Quit without the process ending.
struct QuitCalled {
  RuntimeError error;
  std::string report;
};

// Answers errors from a script (Quit once the script is used up) and records what it was asked.
class ScriptedHandler : public ErrorHandler {
 public:
  Answer choose(const RuntimeError& e) override {
    asked.push_back(e);
    if (on_ask) on_ask();
    if (answers.empty()) return Answer::kQuit;
    const Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  std::deque<Answer> answers;
  std::vector<RuntimeError> asked;
  std::function<void()> on_ask;  // runs before each answer, to change the world between tries
};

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

// A test whose current directory is a fresh database folder, with a scripted error handler and
// Quit turned into QuitCalled. Every table is closed at the end.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    previous_handler_ = install_error_handler(&handler_);
    previous_quit_ = set_quit_action([](const RuntimeError& e, const std::string& report) {
      throw QuitCalled{e, report};
    });
    set_net_error(false);
  }
  void TearDown() override {
    DBCLOSEALL();
    set_quit_action(previous_quit_);
    install_error_handler(previous_handler_);
    set_net_error(false);
    std::filesystem::current_path(saved_dir_);
  }

  // Runs `body` and returns the error that made it Quit; fails the test when it did not.
  template <typename Body>
  RuntimeError expect_quit(Body body) {
    try {
      body();
    } catch (const QuitCalled& q) {
      return q.error;
    }
    ADD_FAILURE() << "expected Quit";
    return {};
  }

  TempDir dir_;
  ScriptedHandler handler_;

 private:
  std::filesystem::path saved_dir_;
  ErrorHandler* previous_handler_ = nullptr;
  QuitAction previous_quit_ = nullptr;
};

}  // namespace vx::testing
