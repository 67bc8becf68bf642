// End-to-end test bench: a database folder with a work folder two levels below it, tables written
// by the test-data writer, and the built program run there as the caller runs it.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "held_file.h"
#include "run_program.h"
#include "test_support.h"
#include "tools/dbf_writer.h"

namespace vx::testing {

using Records = std::vector<std::vector<std::string>>;

// The command interpreter as Windows names it to its programs (COMSPEC). Under Wine the prefix
// names none, so that each test decides how the interpreter is found.
inline const std::string kWindowsInterpreter = "C:\\windows\\system32\\cmd.exe";

// The tables as the business database keeps them (field widths of our choosing).
inline tools::TableSpec party_table(bool supplier, const Records& records) {
  tools::TableSpec t;
  t.name = supplier ? "supplrs" : "customer";
  t.index = supplier ? "supnum" : "cusnum";
  t.key = supplier ? "SUPNUM" : "CUSNUM";
  t.fields = {{t.key, 'C', supplier ? 4 : 5, 0},
              {"LAST_NAME", 'C', 30, 0},
              {"ADDRESS", 'C', 30, 0},
              {"SUBURB", 'C', 20, 0},
              {"CITY", 'C', 20, 0},
              {"CODE", 'C', 8, 0}};
  t.records = records;
  return t;
}

// Fields: CODE, DESC, PRICE, DOLL_PRICE, IN_STOCK, DATE_SOLD, SUPSTKREF, SUPPLR.
inline tools::TableSpec merch_table(const Records& records) {
  tools::TableSpec t;
  t.name = "imerch";
  t.index = "imercode";
  t.key = "CODE";
  t.fields = {{"CODE", 'C', 7, 0},        {"DESC", 'C', 25, 0},    {"PRICE", 'N', 12, 2},
              {"DOLL_PRICE", 'N', 12, 2}, {"IN_STOCK", 'L', 1, 0}, {"DATE_SOLD", 'D', 8, 0},
              {"SUPSTKREF", 'C', 20, 0},  {"SUPPLR", 'N', 5, 0}};
  t.records = records;
  return t;
}

// Fields: CODE, DESC, PRICE_UNIT, DOLL_PRICE, UNIT_DEF.
inline tools::TableSpec raw_table(const Records& records) {
  tools::TableSpec t;
  t.name = "iraw";
  t.index = "irawcode";
  t.key = "CODE";
  t.fields = {{"CODE", 'C', 5, 0},
              {"DESC", 'C', 25, 0},
              {"PRICE_UNIT", 'N', 10, 2},
              {"DOLL_PRICE", 'N', 10, 2},
              {"UNIT_DEF", 'C', 10, 0}};
  t.records = records;
  return t;
}

// Fields: CODE, DESC, PRICE, DOLL_PRICE, SUPSTKREF, SUPPLR.
inline tools::TableSpec stock_table(const Records& records) {
  tools::TableSpec t;
  t.name = "istock";
  t.index = "istkcode";
  t.key = "CODE";
  t.fields = {{"CODE", 'C', 7, 0},        {"DESC", 'C', 25, 0},      {"PRICE", 'N', 12, 2},
              {"DOLL_PRICE", 'N', 12, 2}, {"SUPSTKREF", 'C', 20, 0}, {"SUPPLR", 'N', 5, 0}};
  t.records = records;
  return t;
}

// Fields: PROD_CODE, CODE.
inline tools::TableSpec ilookup_table(const Records& records) {
  tools::TableSpec t;
  t.name = "ilookup";
  t.index = "ilookup";
  t.key = "PROD_CODE";
  t.fields = {{"PROD_CODE", 'C', 10, 0}, {"CODE", 'C', 10, 0}};
  t.records = records;
  return t;
}

class EndToEnd : public ::testing::Test {
 protected:
  // db/ is the database path; db/data/work the work folder the caller names.
  std::filesystem::path db() const { return root_.path() / "db"; }
  std::filesystem::path work() const { return db() / "data" / "work"; }
  std::filesystem::path result_path() const { return work() / "vorlix.tmp"; }
  std::string result() const { return read_file(result_path()); }
  // Deep enough that two levels up from it is still inside the test folder.
  std::filesystem::path start_dir() const { return root_.path() / "s1" / "s2" / "start"; }

  void SetUp() override {
    std::filesystem::create_directories(work());
    std::filesystem::create_directories(start_dir());
    // A mkdir first on PATH that notes every folder the program asks for, then makes it.
    write_file(root_.path() / "bin" / "mkdir", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" +
                                                   mkdir_log().string() +
                                                   "'\nexec /bin/mkdir \"$@\"\n");
    std::filesystem::permissions(root_.path() / "bin" / "mkdir", std::filesystem::perms::owner_all);
  }

  void table(const tools::TableSpec& spec) {
    tools::write_table(db(), spec);
    tables_ = table_states();
  }

  // Nothing a run does may change a table or an index, not even its modification time.
  void TearDown() override { EXPECT_TRUE(table_states() == tables_) << "a table or index changed"; }

  // The bytes and modification time of every table and index.
  std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> table_states()
      const {
    std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> states;
    for (const auto& entry : std::filesystem::directory_iterator(db())) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".dbf" && ext != ".ntx") continue;
      states[entry.path().filename().string()] = {read_file(entry.path()), entry.last_write_time()};
    }
    return states;
  }

  // Every folder creation asked for, as "-p -- <path>". The log comes from a mkdir stub on PATH,
  // which only the POSIX program runs: for the Windows program it stays empty.
  std::filesystem::path mkdir_log() const { return root_.path() / "mkdir.log"; }
  std::vector<std::string> folders_made() const {
    std::vector<std::string> lines;
    std::istringstream in(read_file(mkdir_log()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Runs the program from a folder of its own, standard input closed unless `input` is given.
  ProgramRun run(const std::vector<std::string>& args,
                 std::optional<std::string> input = std::nullopt) const {
    ProgramOptions options = run_options();
    options.input = std::move(input);
    return run_program(program_path(), args, options);
  }

  // Where and with what environment the program runs.
  ProgramOptions run_options() const {
    ProgramOptions options;
    options.cwd = start_dir();
    options.environment = {"PATH=" + (root_.path() / "bin").string() + ":/usr/bin:/bin"};
    if (windows_program()) options.environment.push_back("COMSPEC=" + kWindowsInterpreter);
    return options;
  }

  // Runs with the work folder, the code and the tag, expecting a normal end; the result file.
  // `database`: where the program reaches the database folder, when not at db() (a share).
  std::string run_code(const std::string& code, const std::string& tag = "T1",
                       const std::filesystem::path& database = {}) const {
    const std::filesystem::path folder =
        database.empty() ? work() : database / work().lexically_relative(db());
    const ProgramRun r = run({folder.string(), code, tag});
    EXPECT_EQ(r.exit_code, 0) << visible(r.err);
    EXPECT_EQ(visible(r.err), "");
    return result();
  }

  // The message of the result file written for `code` (tag T1, no picture line expected).
  std::string message_for(const std::string& code) const {
    const std::string bytes = run_code(code);
    const std::string head = "T1\r\n";
    const std::string tail = "\r\n\x1A";
    if (!bytes.starts_with(head) || !bytes.ends_with(tail)) {
      ADD_FAILURE() << "not a result file: " << visible(bytes);
      return bytes;
    }
    return bytes.substr(head.size(), bytes.size() - head.size() - tail.size());
  }

  TempDir root_;
  std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> tables_;
};

// The result file the caller expects for a tag and a message, without a picture line.
inline std::string result_of(const std::string& tag, const std::string& message) {
  return tag + "\r\n" + message + "\r\n\x1A";
}

// Standard error after Quit: the message, then "Called from" lines with any line numbers.
MATCHER_P2(IsQuitReport, message, routines, "") {
  std::string pattern = "\r\n" + std::string(message);
  pattern = std::regex_replace(pattern, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  for (const std::string& routine : routines) {
    pattern += "\r\nCalled from " + routine + R"(\(\d+\)  )";
  }
  return std::regex_match(arg, std::regex(pattern));
}

}  // namespace vx::testing
