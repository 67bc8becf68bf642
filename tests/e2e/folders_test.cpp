// Where folders are made: paths past the old length limit, and which command interpreter the
// Windows program trusts to make them.
#include <algorithm>
#include <cstdlib>

#include "e2e.h"

namespace vx::testing {
namespace {

const std::string kWidgetMessage = "The Widget Company\r\n12 Mill Road" + std::string(18, ' ') +
                                   "\r\nNorthtown" + std::string(11, ' ') + "\r\nWID01" +
                                   std::string(15, ' ') + "Supplier#: 1234";

// Every folder below `root`, relative to it, with "/" between names.
std::vector<std::string> folders_below(const std::filesystem::path& root) {
  std::vector<std::string> folders;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_directory()) {
      folders.push_back(entry.path().lexically_relative(root).generic_string());
    }
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

// A folder below `root` whose path has exactly `length` characters.
std::filesystem::path folder_of_length(const std::filesystem::path& root, size_t length) {
  std::string path = root.string();
  while (path.size() + 30 < length) path += "/a-rather-long-folder-name";
  return path + "/" + std::string(length - path.size() - 1, 'x');
}

// A work folder and a database folder of 300 characters give what short ones give: the result
// file, the work folder made when missing, the supplier's image folder made.
TEST(LongPaths, WorkAndDatabaseFoldersOf300Characters) {
  const struct {
    const char* what;
    size_t database_length;
    bool work_exists;
  } cases[] = {
      {"work folder of 300 characters, made by the run", 290, false},
      {"database folder of 300 characters", 300, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    const std::filesystem::path db = folder_of_length(root.path(), c.database_length);
    const auto work = db / "data" / "work";
    std::filesystem::create_directories(c.work_exists ? work : db);
    tools::write_table(db, party_table(true, {{"1234", "Widget Company, The", "12 Mill Road", "",
                                               "Northtown", "WID01"}}));
    ProgramOptions options;
    options.cwd = root.path();
    options.environment = {"PATH=/usr/bin:/bin"};
    if (windows_program()) options.environment.push_back("COMSPEC=" + kWindowsInterpreter);
    const ProgramRun r = run_program(program_path(), {work.string(), "1234", "T1"}, options);
    EXPECT_EQ(r.exit_code, 0) << visible(r.err);
    EXPECT_EQ(visible(read_file(work / "vorlix.tmp")), visible(result_of("T1", kWidgetMessage)));
    EXPECT_EQ(folders_below(db), (std::vector<std::string>{"data", "data/work", "images",
                                                           "images/ssr", "images/ssr/1234"}));
  }
}

// The Windows program runs the interpreter COMSPEC names absolutely, or else the first CMD.EXE
// in an absolute folder of PATH; never one that a relative name finds in the program's folder
// or the current folder, which is the shared database folder while image folders are made.
class InterpreterTest : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    if (!windows_program()) GTEST_SKIP() << "the command interpreter is the Windows program's";
  }
};

TEST_F(InterpreterTest, OnlyAnAbsoluteComspecOrAnAbsolutePathEntryIsRun) {
  table(party_table(true, {{"1234", "Widget Company, The", "", "", "", ""}}));
  // The real interpreter, copied where a relative look-up would find it: the program's own
  // folder and the database folder.
  const char* prefix = std::getenv("WINEPREFIX");
  const std::filesystem::path wine_cmd =
      std::filesystem::path(prefix ? prefix : std::string(std::getenv("HOME")) + "/.wine") /
      "drive_c" / "windows" / "system32" / "cmd.exe";
  const auto program_folder = root_.path() / "program";
  std::filesystem::create_directories(program_folder);
  const auto program = program_folder / "vorlix.exe";
  std::filesystem::copy_file(program_path(), program);
  std::filesystem::copy_file(wine_cmd, program_folder / "CMD.EXE");
  std::filesystem::copy_file(wine_cmd, db() / "CMD.EXE");
  tables_ = table_states();

  const std::string bin = (root_.path() / "bin").string();
  const struct {
    const char* what;
    std::vector<std::string> environment;
    bool made;
  } cases[] = {
      {"COMSPEC unset, no CMD.EXE along PATH", {"PATH=" + bin}, false},
      {"relative COMSPEC", {"PATH=" + bin, "COMSPEC=CMD.EXE"}, false},
      {"relative COMSPEC with a folder", {"PATH=" + bin, "COMSPEC=.\\CMD.EXE"}, false},
      {"relative PATH entries", {"PATH=.:" + bin + ":"}, false},
      {"CMD.EXE along PATH", {"PATH=" + bin + ":" + program_folder.string()}, true},
      {"absolute COMSPEC", {"PATH=" + bin, "COMSPEC=" + kWindowsInterpreter}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(db() / "images");
    ProgramOptions options;
    options.cwd = start_dir();
    options.environment = c.environment;
    const ProgramRun r = run_program(program.string(), {work().string(), "1234", "T1"}, options);
    EXPECT_EQ(r.exit_code, 0) << visible(r.err);
    EXPECT_THAT(result(), ::testing::HasSubstr("Supplier#: 1234"));
    EXPECT_EQ(std::filesystem::is_directory(db() / "images" / "ssr" / "1234"), c.made);
  }
}

}  // namespace
}  // namespace vx::testing
