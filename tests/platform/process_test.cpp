// Folder creation through the system's mkdir as a child process.
//
// A spy "mkdir" placed first on PATH records every argument it gets, as "<arg>", one line per
// call, and then hands over to the real mkdir: so a test sees both what the child was given and
// what it made.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/test_support.h"

namespace vx::platform {
namespace {

namespace fs = std::filesystem;
using vx::testing::backslashed;
using vx::testing::read_file;
using vx::testing::TempDir;
using vx::testing::visible;
using vx::testing::write_file;

std::set<std::string> listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

void write_script(const fs::path& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// Each test runs in a "db" folder inside a temporary folder, with PATH and the current directory
// put back afterwards.
class MakeFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* path = std::getenv("PATH")) saved_path_ = path;
    saved_cwd_ = fs::current_path();
    real_mkdir_ = find_real_mkdir();
    ASSERT_FALSE(real_mkdir_.empty()) << "no mkdir on PATH";
    fs::create_directories(db_);
    fs::current_path(db_);
  }
  void TearDown() override {
    fs::current_path(saved_cwd_);
    if (saved_path_) {
      ::setenv("PATH", saved_path_->c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }

  // Puts the spy mkdir, running `before` first, at the head of PATH.
  void use_spy(const std::string& before = "") {
    write_script(bin_ / "mkdir", before + "for a in \"$@\"; do printf '<%s>' \"$a\" >> '" +
                                     log_.string() + "'; done\nprintf '\\n' >> '" + log_.string() +
                                     "'\nexec '" + real_mkdir_ + "' \"$@\"\n");
    const std::string path = bin_.string() + ":" + saved_path_.value_or("");
    ::setenv("PATH", path.c_str(), 1);
  }
  // What the spy was called with: one line per call.
  std::string calls() const { return read_file(log_); }

  TempDir tmp_;
  const fs::path db_ = tmp_ / "db";
  const fs::path bin_ = tmp_ / "bin";
  const fs::path log_ = tmp_ / "calls.log";
  std::string real_mkdir_;

 private:
  std::string find_real_mkdir() const {
    std::string rest = saved_path_.value_or("");
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      const fs::path candidate = fs::path(rest.substr(0, colon)) / "mkdir";
      if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
      rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    return "";
  }

  std::optional<std::string> saved_path_;
  fs::path saved_cwd_;
};

TEST_F(MakeFoldersTest, MakesTheFolderWithItsParentsInOneCall) {
  use_spy();
  make_folders("Shop Data\\R&D\\work");
  EXPECT_EQ(calls(), "<-p><--><Shop Data/R&D/work>\n");
  EXPECT_EQ(listing(db_), std::set<std::string>{"Shop Data"});
  EXPECT_EQ(listing(db_ / "Shop Data"), std::set<std::string>{"R&D"});
  EXPECT_EQ(listing(db_ / "Shop Data" / "R&D"), std::set<std::string>{"work"});
  EXPECT_TRUE(fs::is_empty(db_ / "Shop Data" / "R&D" / "work"));
}

TEST_F(MakeFoldersTest, TakesAbsolutePathsAndLeavesExistingFoldersAlone) {
  const fs::path abs = tmp_ / "elsewhere" / "images" / "ssr" / "1234";
  make_folders(backslashed(abs));
  EXPECT_TRUE(fs::is_directory(abs));

  write_file(abs / "kept.jpg", "x");
  make_folders(backslashed(abs));
  EXPECT_EQ(listing(abs), std::set<std::string>{"kept.jpg"});
}

// Every byte that means something to a shell reaches mkdir as part of the one folder name: the
// current folder afterwards holds exactly that folder, and no "pwned" file from a command.
TEST_F(MakeFoldersTest, PathIsOneArgumentAndNeverSeenByAShell) {
  const std::vector<std::string> names = {
      "say \"hi\"",
      "100%",
      "%PATH%",
      "$(touch pwned)",
      "`touch pwned`",
      "a;touch pwned",
      "a\ntouch pwned",
      "a && touch pwned",
      "a | touch pwned",
      "a > pwned",
      "'quoted'",
      "$HOME",
      "*",
      "-rf",
      "--help",
      " lead and trail ",
  };
  use_spy();
  for (const std::string& name : names) {
    SCOPED_TRACE('"' + visible(name) + '"');
    const fs::path parent = tmp_ / "case";
    fs::create_directories(parent);
    fs::current_path(parent);
    fs::remove(log_);

    make_folders(name);

    EXPECT_EQ(calls(), "<-p><--><" + name + ">\n");
    EXPECT_EQ(listing(parent), std::set<std::string>{name});
    EXPECT_TRUE(fs::is_directory(parent / name));
    fs::current_path(db_);
    fs::remove_all(parent);
  }
}

TEST_F(MakeFoldersTest, HostileNameBelowOtherFolders) {
  use_spy();
  make_folders("images\\$(touch pwned)\\`touch pwned`;x");
  EXPECT_EQ(calls(), "<-p><--><images/$(touch pwned)/`touch pwned`;x>\n");
  EXPECT_EQ(listing(db_), std::set<std::string>{"images"});
  EXPECT_EQ(listing(db_ / "images"), std::set<std::string>{"$(touch pwned)"});
  EXPECT_TRUE(fs::is_directory(db_ / "images" / "$(touch pwned)" / "`touch pwned`;x"));
}

TEST_F(MakeFoldersTest, NoMkdirOnPathMakesNothing) {
  // Decoys that must not be taken for the folder-making program.
  write_file(tmp_ / "not_executable" / "mkdir", "#!/bin/sh\n: > pwned\n");
  fs::create_directories(tmp_ / "a_folder" / "mkdir");
  fs::create_directories(tmp_ / "empty_bin");
  // Relative entries would name folders below the current (database) folder. The decoys use no
  // other program, since PATH finds none.
  write_script(db_ / "rel" / "mkdir", ": > pwned\n");
  write_script(db_ / "mkdir", ": > pwned\n");

  struct Case {
    const char* what;
    std::optional<std::string> path;
  };
  const std::vector<Case> cases = {
      {"PATH unset", std::nullopt},
      {"PATH empty", ""},
      {"no mkdir there", (tmp_ / "empty_bin").string()},
      {"mkdir not executable", (tmp_ / "not_executable").string()},
      {"mkdir is a folder", (tmp_ / "a_folder").string() + "/"},
      {"relative entries", "rel:.::"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.path) {
      ::setenv("PATH", c.path->c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
    make_folders("new folder");
    EXPECT_EQ(listing(db_), (std::set<std::string>{"rel", "mkdir"}));
  }
}

TEST_F(MakeFoldersTest, SearchGoesOnPastEntriesWithoutAnExecutableMkdir) {
  write_file(tmp_ / "not_executable" / "mkdir", "#!/bin/sh\n: > pwned\n");
  fs::create_directories(tmp_ / "a_folder" / "mkdir");
  use_spy();
  const std::string path =
      (tmp_ / "not_executable").string() + ":" + (tmp_ / "a_folder").string() + ":" + bin_.string();
  ::setenv("PATH", path.c_str(), 1);
  make_folders("found");
  EXPECT_EQ(calls(), "<-p><--><found>\n");
  EXPECT_EQ(listing(db_), std::set<std::string>{"found"});
}

TEST_F(MakeFoldersTest, NulInThePathMakesNothing) {
  use_spy();
  make_folders(std::string("cut\0here", 8));
  EXPECT_EQ(calls(), "");
  EXPECT_TRUE(fs::is_empty(db_));
}

// The child writes into our console: its complaint about the file reaches our standard error.
TEST_F(MakeFoldersTest, FileWhereTheFolderShouldBe) {
  write_file(db_ / "images" / "12", "a file");
  EXPECT_FALSE(folder_exists("images\\12"));

  const fs::path captured = tmp_ / "stderr.txt";
  const int saved_stderr = ::dup(2);
  const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(file, 0);
  ::dup2(file, 2);
  ::close(file);
  make_folders("images\\12");
  make_folders("images\\12\\sub");
  ::dup2(saved_stderr, 2);
  ::close(saved_stderr);

  EXPECT_FALSE(read_file(captured).empty());
  EXPECT_FALSE(folder_exists("images\\12"));
  EXPECT_EQ(read_file(db_ / "images" / "12"), "a file");
}

// Ctrl+C and Ctrl+\ while the child runs belong to the child: the parent ignores them and puts
// its own handling back afterwards; the child starts with them at default, unless the program
// itself was started with them ignored.
volatile sig_atomic_t g_caught = 0;
void note_signal(int) { g_caught = 1; }

TEST_F(MakeFoldersTest, InterruptKeysAreLeftToTheChild) {
  // The spy signals its parent, then itself; it only logs "alive" when it survives that.
  use_spy("kill -INT $PPID; kill -QUIT $PPID; kill -INT $$; echo alive >> '" + log_.string() +
          "'\n");

  struct Case {
    const char* what;
    void (*parent_handler)(int);
    bool child_survives;
  };
  const std::vector<Case> cases = {
      {"parent catches", note_signal, false},
      {"parent started ignoring", SIG_IGN, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct sigaction mine {};
    mine.sa_handler = c.parent_handler;
    sigemptyset(&mine.sa_mask);
    struct sigaction old_int {};
    struct sigaction old_quit {};
    ::sigaction(SIGINT, &mine, &old_int);
    ::sigaction(SIGQUIT, &mine, &old_quit);
    g_caught = 0;
    fs::remove(log_);

    make_folders("keys");

    EXPECT_EQ(g_caught, 0) << "the parent saw a key meant for the child";
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, c.parent_handler);
    ::sigaction(SIGQUIT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, c.parent_handler);
    EXPECT_EQ(calls().find("alive") != std::string::npos, c.child_survives) << calls();

    ::sigaction(SIGINT, &old_int, nullptr);
    ::sigaction(SIGQUIT, &old_quit, nullptr);
  }
}

// A signal that interrupts the wait does not end it: the folder exists once make_folders returns.
TEST_F(MakeFoldersTest, WaitsForTheChildThroughInterruptions) {
  use_spy("kill -USR1 $PPID; sleep 0.3\n");
  struct sigaction mine {};
  mine.sa_handler = note_signal;  // no SA_RESTART: the wait returns EINTR
  sigemptyset(&mine.sa_mask);
  struct sigaction old {};
  ::sigaction(SIGUSR1, &mine, &old);
  g_caught = 0;

  make_folders("slow");

  ::sigaction(SIGUSR1, &old, nullptr);
  EXPECT_EQ(g_caught, 1);
  EXPECT_TRUE(fs::is_directory(db_ / "slow"));
}

// Random bytes fill the whole buffer, past the 256 bytes the system gives a call, and differ from
// call to call. Each 256-byte piece left at zero would go unseen by chance once in 2^2048.
TEST(RandomBytes, FillEveryPieceAndDifferEachCall) {
  std::string first(1000, '\0');
  std::string second(1000, '\0');
  ASSERT_TRUE(random_bytes(first.data(), first.size()));
  ASSERT_TRUE(random_bytes(second.data(), second.size()));
  for (size_t at = 0; at < first.size(); at += 256) {
    SCOPED_TRACE("from byte " + std::to_string(at));
    EXPECT_NE(first.substr(at, 256), std::string(std::min<size_t>(256, first.size() - at), '\0'));
  }
  EXPECT_NE(first, second);
  EXPECT_TRUE(random_bytes(nullptr, 0));
}

}  // namespace
}  // namespace vx::platform
