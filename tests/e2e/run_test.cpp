// The run from the caller's side: arguments, exit code, standard error and the result file.
#include <sys/stat.h>
#include <unistd.h>

#include "e2e.h"

namespace vx::testing {
namespace {

using Routines = std::vector<std::string>;

TEST_F(EndToEnd, UndefinedSupplierCode) {
  EXPECT_EQ(visible(run_code("0")),
            visible(result_of("T1", "Supplier code=0 (Undefined supplier)")));
}

TEST_F(EndToEnd, CodesNoTestTakesGiveInvalidData) {
  for (const char* code : {"", "12", "A", "1", "0 ", "00"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(visible(run_code(code)), visible(result_of("T1", "INVALID DATA")));
  }
}

TEST_F(EndToEnd, EmptyTagStartsTheFileWithALineBreak) {
  EXPECT_EQ(visible(run_code("12", "")), visible("\r\nINVALID DATA\r\n\x1A"));
}

TEST_F(EndToEnd, TagIsWrittenByteForByte) {
  if (windows_program()) GTEST_SKIP() << "Wine reads arguments in the Unix locale, not as bytes";
  const std::string tag = "T 1\t\xE9\xFF";
  EXPECT_EQ(visible(run_code("0", tag)),
            visible(result_of(tag, "Supplier code=0 (Undefined supplier)")));
}

TEST_F(EndToEnd, LongerEarlierResultIsReplacedEntirely) {
  write_file(result_path(), std::string(4000, 'x'));
  EXPECT_EQ(visible(run_code("12")), visible(result_of("T1", "INVALID DATA")));
}

// The system stops the run while it writes the result file: the file-size limit ends the
// process at its first write past the limit, having let the write before it through in part. What
// is left must never look complete: an empty file or a head of the new result without its end
// mark, and no byte of the earlier run's longer result after it.
TEST_F(EndToEnd, RunStoppedWhileWritingLeavesNoCompleteLookingMix) {
  if (windows_program()) GTEST_SKIP() << "the file-size limit is set on native processes only";
  table(merch_table({{"1203456", "Teak Bench", "349.00", "0", "T", "", "TB-7", "1234"}}));
  write_file(db() / "images" / "ssr" / "1234" / "TB-7.jpg", "jpeg bytes");
  const std::string complete = run_code("123456");
  ASSERT_TRUE(complete.ends_with("SSR_pic=images\\ssr\\1234\\TB-7.jpg\x1A")) << visible(complete);
  const std::string earlier = result_of("T9", "Found merchandise code: 9900001\r\n" +
                                                  std::string(200, 'd') + "\r\nPrice: 1.00") +
                              "SSR_pic=images\\ssr\\9999\\OTHER.png\x1A";
  for (const size_t limit : {size_t{0}, size_t{1}, size_t{20}, complete.size() - 1}) {
    SCOPED_TRACE(limit);
    write_file(result_path(), earlier);
    std::vector<std::string> args = {
        "--fsize=" + std::to_string(limit), "--", program_path(), work().string(), "123456", "T1"};
    const ProgramRun r = run_program("/usr/bin/prlimit", args, run_options());
    EXPECT_NE(r.exit_code, 0) << "the limit did not stop the run";
    EXPECT_EQ(visible(result()), visible(complete.substr(0, limit)));
  }
}

TEST_F(EndToEnd, ExtraArgumentsAndRuntimeSwitchesDoNotCount) {
  const ProgramRun r = run({"//INFO", work().string(), "--HB:GT", "0", "T1", "extra", "more"});
  EXPECT_EQ(r.exit_code, 0) << visible(r.err);
  EXPECT_EQ(visible(result()), visible(result_of("T1", "Supplier code=0 (Undefined supplier)")));
}

TEST_F(EndToEnd, RelativeWorkFolderOfTwoNamesWithBackslash) {
  ProgramOptions options;
  options.cwd = db();
  const ProgramRun r = run_program(program_path(), {"data\\work", "0", "R"}, options);
  EXPECT_EQ(r.exit_code, 0) << visible(r.err);
  EXPECT_EQ(visible(result()), visible(result_of("R", "Supplier code=0 (Undefined supplier)")));
}

TEST_F(EndToEnd, UnwritableResultFileStillEndsNormally) {
  if (windows_program() && geteuid() == 0) {
    GTEST_SKIP() << "Wine lets a superuser write a read-only file";
  }
  write_file(result_path(), "earlier");
  chmod(result_path().c_str(), 0444);
  const ProgramRun r = run({work().string(), "0", "T1"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(result(), "earlier");
}

TEST_F(EndToEnd, NoArgumentsQuitsAtTheWorkFolder) {
  const ProgramRun r = run({});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, IsQuitReport("Error BASE/1081  Argument error: +", Routines{"MAIN"}))
      << visible(r.err);
  EXPECT_TRUE(std::filesystem::is_empty(start_dir()));
}

TEST_F(EndToEnd, HelpOrVersionAloneIsAnsweredAndTouchesNothing) {
  for (const std::string option : {"--help", "-h", "/?", "--version"}) {
    const ProgramRun r = run({option});
    EXPECT_EQ(r.exit_code, 0) << option;
    EXPECT_EQ(r.err, "") << option;
    if (option == "--version") {
      EXPECT_EQ(r.out, "vorlix " VX_EXPECTED_VERSION "\n");
    } else {
      EXPECT_THAT(r.out, ::testing::StartsWith("usage: vorlix WORK-FOLDER CODE REQUEST-TAG\n"))
          << option;
    }
    EXPECT_TRUE(std::filesystem::is_empty(start_dir())) << option;
    EXPECT_EQ(folders_made(), std::vector<std::string>{}) << option;
  }
}

TEST_F(EndToEnd, AnOptionWithFurtherArgumentsIsStillTheWorkFolder) {
  // The caller always passes three arguments: a work folder named like an option is made.
  const ProgramRun r = run({"--help", "0", "T1"});
  EXPECT_THAT(r.out, ::testing::Not(::testing::HasSubstr("usage:")));
  EXPECT_TRUE(std::filesystem::is_directory(start_dir() / "--help")) << visible(r.err);
}

TEST_F(EndToEnd, MissingCodeQuitsAtItsLength) {
  write_file(result_path(), "earlier");
  const ProgramRun r = run({work().string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, IsQuitReport("Error BASE/1111  Argument error: LEN", Routines{"MAIN"}))
      << visible(r.err);
  EXPECT_EQ(result(), "earlier");
}

TEST_F(EndToEnd, MissingTagQuitsAtTheResultFileAndLeavesTheEarlierOne) {
  write_file(result_path(), "earlier");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{work().string(), "0"},
        std::vector<std::string>{work().string(), "//7", "T1"}}) {
    const ProgramRun r = run(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, IsQuitReport("Error BASE/1081  Argument error: +", Routines{"MAIN"}))
        << visible(r.err);
    EXPECT_EQ(result(), "earlier");
  }
}

TEST_F(EndToEnd, ErrorChoiceIsReadFromStandardInput) {
  // Not a choice of a Quit-only error, then Escape (the box again), then Enter on Quit.
  const ProgramRun r = run({}, std::string("zR\x1b\r"));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(visible(r.out), visible("\r\nError BASE/1081  Argument error: + (Quit) "
                                    "\r\nError BASE/1081  Argument error: + (Quit) "));
  EXPECT_THAT(r.err, IsQuitReport("Error BASE/1081  Argument error: +", Routines{"MAIN"}));
}

TEST_F(EndToEnd, EmptyStandardInputQuits) {
  const ProgramRun r = run({}, std::string());
  EXPECT_EQ(r.exit_code, 1);
}

// Started with standard input closed, the first table opened would take its number and the error
// box would read its answer from the table's bytes: closed input is no input, and so Quit. (68
// suppliers put "D", Default, among the header's first bytes.)
TEST_F(EndToEnd, ClosedStandardInputIsNeverATable) {
  Records suppliers;
  for (int n = 1000; n < 1068; ++n) {
    suppliers.push_back({std::to_string(n), "Widget Company, The", "", "", "Northtown", "WID01"});
  }
  table(party_table(true, suppliers));
  std::filesystem::remove(db() / "supnum.ntx");
  table(merch_table({{"1200345", "Garden Chair", "10.00", "0", "T", "", "AB12", "1234"}}));
  const ProgramRun r = run({work().string(), "1234", "T1"});
  EXPECT_EQ(r.exit_code, 1) << visible(r.out);
  EXPECT_THAT(r.err, IsQuitReport("Error DBFNTX/1003  Open error: supnum.ntx (DOS Error 2)",
                                  Routines{"ORDLISTADD", "NETUSEPUT", "MAIN"}))
      << visible(r.err);
}

}  // namespace
}  // namespace vx::testing

namespace vx::testing {
namespace {

TEST_F(EndToEnd, MissingWorkFolderIsMadeOnceWithItsParents) {
  const auto work_folder = db() / "Shop Data" / "R&D work";
  const ProgramRun r = run({work_folder.string(), "0", "T1"});
  EXPECT_EQ(r.exit_code, 0) << visible(r.err);
  if (!windows_program()) {  // the mkdir log is a POSIX stub
    EXPECT_EQ(folders_made(), std::vector<std::string>{"-p -- " + work_folder.string()});
  }
  EXPECT_EQ(visible(read_file(work_folder / "vorlix.tmp")),
            visible(result_of("T1", "Supplier code=0 (Undefined supplier)")));
}

TEST_F(EndToEnd, WorkFolderThatCannotBeMadeStillEndsNormally) {
  // No mkdir anywhere on PATH: the folder stays missing, the run stays where it started, goes
  // two levels up from there and writes its result where it then stands.
  const auto work_folder = db() / "new" / "work";
  ProgramOptions options;
  options.cwd = start_dir();
  options.environment = {"PATH=" + (root_.path() / "empty").string()};
  const ProgramRun r = run_program(program_path(), {work_folder.string(), "0", "T1"}, options);
  EXPECT_EQ(r.exit_code, 0) << visible(r.err);
  EXPECT_FALSE(std::filesystem::exists(work_folder));
  EXPECT_EQ(visible(read_file(root_.path() / "s1" / "vorlix.tmp")),
            visible(result_of("T1", "Supplier code=0 (Undefined supplier)")));
}

TEST_F(EndToEnd, FileWhereTheWorkFolderShouldBe) {
  const auto work_folder = db() / "data" / "file";
  write_file(work_folder, "a file");
  const ProgramRun r = run({work_folder.string(), "0", "T1"});
  EXPECT_EQ(r.exit_code, 0);
  if (!windows_program()) {  // the mkdir log is a POSIX stub
    EXPECT_EQ(folders_made().size(), 1u);
  }
  EXPECT_EQ(read_file(work_folder), "a file");
}

}  // namespace
}  // namespace vx::testing
