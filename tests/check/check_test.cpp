// The database check over damaged and inconsistent databases made with the test-data writer,
// patched where the writer would not go wrong by itself; and runs of the built vorlix-check
// where the process itself is what is tested (exit codes, another program holding a file).
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "check/check.h"
#include "held_file.h"
#include "image_bytes.h"
#include "run_program.h"
#include "test_support.h"
#include "tools/dbf_writer.h"

namespace vx::testing {
namespace {

using ::testing::HasSubstr;

// "parts" with its index "partcode" on CODE: three records, or `many` (300 make an index of two
// levels, 6000 one of three).
tools::TableSpec parts(int many = 0) {
  tools::TableSpec spec;
  spec.name = "parts";
  spec.index = "partcode";
  spec.key = "CODE";
  spec.fields = {{"CODE", 'C', 4, 0},
                 {"NAME", 'C', 10, 0},
                 {"QTY", 'N', 5, 0},
                 {"SOLD", 'D', 8, 0},
                 {"OK", 'L', 1, 0}};
  if (many) {
    for (int i = 0; i < many; ++i) {
      char code[16];
      std::snprintf(code, sizeof code, "%04d", (i * 7) % many);
      spec.records.push_back({code, "Item", std::to_string(i), "20240229", "T"});
    }
  } else {
    spec.records = {{"B200", "Bolt", "20", "20240131", "T"},
                    {"A100", "Anchor", "-1.5", "", "F"},
                    {"C300", "Clip", "", "19991231", "?"}};
    spec.deleted = {false, true};
  }
  return spec;
}

// The files of a database folder, as bytes, to be patched before they are written.
struct Files {
  std::string dbf;
  std::string ntx;
};

// Where item i of the page at `page` lies.
size_t item_at(const std::string& ntx, size_t page, uint32_t i) {
  return page + u16(ntx, page + 2 + 2 * i);
}

check::Report check_files(const TempDir& dir, const Files& files) {
  write_file(dir / "parts.dbf", files.dbf);
  write_file(dir / "partcode.ntx", files.ntx);
  return check::check_database(dir.path().string(), {{"parts", "partcode"}});
}

std::string problems_of(const check::FileReport& file) {
  std::string text = check::report_text({"", {file}});
  return text.substr(0, text.find('\n'));
}

struct DamageCase {
  const char* name;
  int many;
  std::function<void(Files&)> damage;
  size_t file;  // 0 the table, 1 the index
  const char* expected;
};

class Damage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(Damage, IsReportedWithWhereAndExitCodeOne) {
  const DamageCase& c = GetParam();
  TempDir dir;
  Files files{tools::dbf_image(parts(c.many)), tools::ntx_image(parts(c.many))};
  c.damage(files);
  const check::Report report = check_files(dir, files);
  ASSERT_EQ(report.files.size(), 2u);
  EXPECT_THAT(problems_of(report.files[c.file]), HasSubstr(c.expected));
  EXPECT_EQ(report.files[c.file].outcome, check::FileReport::Outcome::kProblems);
  EXPECT_EQ(report.exit_code(), 1);
}

const DamageCase kDamage[] = {
    {"TruncatedTable", 0, [](Files& f) { f.dbf.resize(f.dbf.size() - 10); }, 0,
     "record 3 is cut short: the file ends"},
    {"CountDisagreesWithSize", 0, [](Files& f) { put32(f.dbf, 4, 7); }, 0,
     "header says 7 records, the file holds 3"},
    {"NoEndMark", 0, [](Files& f) { f.dbf.pop_back(); }, 0,
     "no end mark (0x1A) after the last record"},
    {"RecordLengthWord", 0, [](Files& f) { put16(f.dbf, 10, 99); }, 0,
     "header gives records of 99 bytes, its fields make 29"},
    {"UnknownVersion", 0, [](Files& f) { f.dbf[0] = 0x04; }, 0,
     "unknown table version byte (0x04)"},
    {"BadNumericField", 0, [](Files& f) { f.dbf.replace(u16(f.dbf, 8) + 29 * 1 + 15, 5, "  1x5"); },
     0, "record 2: QTY holds \"  1x5\", not a number"},
    {"BadDateField", 0, [](Files& f) { f.dbf.replace(u16(f.dbf, 8) + 20, 8, "20230229"); }, 0,
     "record 1: SOLD holds \"20230229\", not a date"},
    {"BadLogicalField", 0, [](Files& f) { f.dbf[u16(f.dbf, 8) + 29 * 2 + 28] = 'X'; }, 0,
     "record 3: OK holds \"X\", not a logical"},
    {"BadDeletionFlag", 0, [](Files& f) { f.dbf[u16(f.dbf, 8)] = '#'; }, 0,
     "record 1: deletion flag 0x23 is neither blank nor \"*\""},
    {"ChildPageOutsideTheFile", 300,
     [](Files& f) { put32(f.ntx, item_at(f.ntx, u32(f.ntx, 4), 0), 1024 * 500); }, 1,
     "a child page at 512000 lies outside the file"},
    {"KeysOutOfOrder", 0,
     [](Files& f) {
       const size_t root = u32(f.ntx, 4);
       const uint32_t first = u16(f.ntx, root + 2);
       put16(f.ntx, root + 2, u16(f.ntx, root + 4));
       put16(f.ntx, root + 4, first);
     },
     1, "key \"A100\" (record 2) comes after \"B200\""},
    {"PageReachedTwice", 300,
     [](Files& f) {
       const size_t root = u32(f.ntx, 4);
       put32(f.ntx, item_at(f.ntx, root, 1), u32(f.ntx, item_at(f.ntx, root, 0)));
     },
     1, "is reached a second time"},
    {"RecordMissingFromIndex", 0, [](Files& f) { put16(f.ntx, u32(f.ntx, 4), 2); }, 1,
     "record 3 is not in the index"},
    {"RecordTwiceInIndex", 0,
     [](Files& f) {
       const size_t root = u32(f.ntx, 4);
       put32(f.ntx, item_at(f.ntx, root, 2) + 4, 1);
     },
     1, "record 1 is in the index a second time"},
    {"RecordNumberOutsideTable", 0,
     [](Files& f) { put32(f.ntx, item_at(f.ntx, u32(f.ntx, 4), 2) + 4, 9); }, 1,
     "record number 9 lies outside the table (3 records)"},
    {"KeyDisagreesWithRecord", 0, [](Files& f) { f.dbf.replace(u16(f.dbf, 8) + 1, 4, "B201"); }, 1,
     "key \"B200\" of record 1 differs from the record's key \"B201\""},
    {"SomeKeysWithoutChildren", 300,
     [](Files& f) { put32(f.ntx, item_at(f.ntx, u32(f.ntx, 4), 0), 0); }, 1,
     "some keys have pages below them and some do not"},
    {"LeavesAtDifferentDepths", 6000,
     [](Files& f) {
       // The root's first child swapped for a leaf two levels down: that leaf is one level up.
       const size_t root = u32(f.ntx, 4);
       const size_t middle = u32(f.ntx, item_at(f.ntx, root, 1));
       put32(f.ntx, item_at(f.ntx, root, 0), u32(f.ntx, item_at(f.ntx, middle, 0)));
     },
     1, ": a leaf at depth 3, the first leaf was at depth 2"},
    {"RootOutsideTheFile", 0, [](Files& f) { put32(f.ntx, 4, 1024 * 40); }, 1,
     "the root page at 40960 lies outside the file"},
    {"PageWithTooManyKeys", 0, [](Files& f) { put16(f.ntx, u32(f.ntx, 4), 900); }, 1,
     "page holds more keys than a page can"},
};

INSTANTIATE_TEST_SUITE_P(Check, Damage, ::testing::ValuesIn(kDamage),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Check, CleanDatabaseIsOk) {
  for (int many : {0, 300}) {
    TempDir dir;
    const check::Report report =
        check_files(dir, {tools::dbf_image(parts(many)), tools::ntx_image(parts(many))});
    EXPECT_EQ(report.exit_code(), 0) << check::report_text(report);
    EXPECT_EQ(check::report_text(report), many ? "parts.dbf: ok, 300 records, 0 deleted\n"
                                                 "partcode.ntx: ok, 300 keys, 2 levels\n"
                                                 "2 files: 2 ok, 0 with problems, 0 not checked\n"
                                               : "parts.dbf: ok, 3 records, 1 deleted\n"
                                                 "partcode.ntx: ok, 3 keys, 1 level\n"
                                                 "2 files: 2 ok, 0 with problems, 0 not checked\n");
  }
}

TEST(Check, ManyProblemsShowTheFirstFewAndCountTheRest) {
  TempDir dir;
  tools::TableSpec spec = parts(300);
  for (int i = 0; i < 8; ++i) spec.records[i][2] = "****";
  const check::Report report = check_files(dir, {tools::dbf_image(spec), tools::ntx_image(spec)});
  EXPECT_EQ(report.files[0].problems.size(), check::kShownProblems);
  EXPECT_EQ(report.files[0].more, 8 - check::kShownProblems);
  EXPECT_THAT(problems_of(report.files[0]),
              HasSubstr("record 1: QTY holds \" ****\", not a number; record 2: "));
  EXPECT_THAT(problems_of(report.files[0]), HasSubstr("; and 3 more"));
}

TEST(Check, AKeyExpressionNotEvaluatedIsSaidAndStructureStillChecked) {
  TempDir dir;
  Files files{tools::dbf_image(parts()), tools::ntx_image(parts())};
  const std::string expression = "SUBSTR(CODE,1,4)";
  files.ntx.replace(22, expression.size() + 1, expression + '\0');
  check::Report report = check_files(dir, files);
  EXPECT_EQ(report.exit_code(), 0);
  EXPECT_EQ(problems_of(report.files[1]),
            "partcode.ntx: ok, 3 keys, 1 level (key expression \"SUBSTR(CODE,1,4)\" not "
            "evaluated: structure and coverage only)");
  put16(files.ntx, u32(files.ntx, 4), 2);  // coverage is still checked
  report = check_files(dir, files);
  EXPECT_THAT(problems_of(report.files[1]), HasSubstr("record 3 is not in the index"));
}

TEST(Check, EvaluatedKeyExpressionsMatchTheirRecords) {
  // The index is written on CODE; records whose CODE is already upper case and fills the field
  // give the same keys under these expressions.
  for (const std::string expression : {"UPPER(CODE)", "upper( trim(code) )", "ALLTRIM(CODE)"}) {
    TempDir dir;
    Files files{tools::dbf_image(parts()), tools::ntx_image(parts())};
    files.ntx.replace(22, expression.size() + 1, expression + '\0');
    const check::Report report = check_files(dir, files);
    EXPECT_EQ(check::report_text(report).find("not evaluated"), std::string::npos) << expression;
    EXPECT_EQ(report.exit_code(), 0) << expression;
  }
}

TEST(Check, MissingFilesCannotBeChecked) {
  TempDir dir;
  write_file(dir / "parts.dbf", tools::dbf_image(parts()));
  check::Report report = check::check_database(dir.path().string(), {{"parts", "partcode"}});
  EXPECT_EQ(problems_of(report.files[1]), "partcode.ntx: not checked: file not found");
  EXPECT_EQ(report.files[0].outcome, check::FileReport::Outcome::kOk);
  EXPECT_EQ(report.exit_code(), 2);
  report = check::check_database((dir / "nowhere").string(), {{"parts", "partcode"}});
  EXPECT_EQ(problems_of(report.files[0]), "parts.dbf: not checked: folder not found");
}

TEST(Check, AnIndexWithoutItsTableIsCheckedForStructure) {
  TempDir dir;
  Files files{"too short", tools::ntx_image(parts())};
  const check::Report report = check_files(dir, files);
  EXPECT_EQ(problems_of(report.files[0]), "parts.dbf: shorter than a table header (9 bytes)");
  EXPECT_EQ(problems_of(report.files[1]),
            "partcode.ntx: ok, 3 keys, 1 level (not compared with its table, which could not be "
            "read)");
  EXPECT_EQ(report.exit_code(), 1);
}

TEST(Check, JsonCarriesTheSameReportWithStringsEscaped) {
  TempDir dir;
  Files files{tools::dbf_image(parts()), tools::ntx_image(parts())};
  files.dbf.replace(u16(files.dbf, 8) + 29 + 15, 5, "\"1\\\n ");
  const check::Report report = check_files(dir, files);
  const std::string json = check::report_json(report);
  EXPECT_THAT(json, HasSubstr("{\"file\": \"parts.dbf\", \"result\": \"problems\", "
                              "\"facts\": \"3 records, 1 deleted\", \"problems\": [{\"record\": 2, "
                              "\"text\": \"record 2: QTY holds "
                              "\\\"\\\\\\\"1\\\\\\\\\\\\x0A \\\", not a number\"}], "
                              "\"more\": 0}"));
  EXPECT_THAT(json, HasSubstr("\"summary\": {\"files\": 2, \"ok\": 1, \"problems\": 1, "
                              "\"not_checked\": 0}, \"exit_code\": 1}"));
}

// ---------------------------------------------------------------------------------------------
// The real files: written by another xBase driver, and the sample database.

TEST(Check, EveryFixtureAndTheSampleDatabaseAreOk) {
  const std::filesystem::path fixtures = std::filesystem::path(VX_FIXTURES_DIR) / "fixtures";
  for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
    if (!entry.is_directory()) continue;
    for (const auto& file : std::filesystem::directory_iterator(entry.path())) {
      if (file.path().extension() != ".ntx") continue;
      const check::Report report = check::check_database(
          entry.path().string(), {{entry.path().filename().string(), file.path().stem().string()}});
      EXPECT_EQ(report.exit_code(), 0) << check::report_text(report);
    }
  }
  const check::Report sample =
      check::check_database(std::string(VX_EXAMPLES_DIR) + "/db", check::default_pairs());
  EXPECT_EQ(sample.files.size(), 12u);
  EXPECT_EQ(sample.exit_code(), 0) << check::report_text(sample);
}

// ---------------------------------------------------------------------------------------------
// The built program.

// The built vorlix-check: vorlix-check.exe beside the Windows program when that is under test
// (VX_WINDOWS_PROGRAM), run under Wine; else the native one.
ProgramRun run_check(const std::vector<std::string>& args) {
  if (windows_program()) {
    return run_program(
        (std::filesystem::path(program_path()).parent_path() / "vorlix-check.exe").string(), args);
  }
  return run_program(VX_CHECK_BINARY, args);
}

TEST(CheckProgram, ExitCodesAndUsage) {
  TempDir dir;
  write_file(dir / "parts.dbf", tools::dbf_image(parts()));
  write_file(dir / "partcode.ntx", tools::ntx_image(parts()));
  ProgramRun run = run_check({dir.path().string(), "parts", "partcode"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out,
            "parts.dbf: ok, 3 records, 1 deleted\npartcode.ntx: ok, 3 keys, 1 level\n"
            "2 files: 2 ok, 0 with problems, 0 not checked\n");
  EXPECT_EQ(run.err, "");  // no progress bar when the output is not a terminal

  run = run_check({"--json", dir.path().string(), "parts", "partcode"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_THAT(run.out, HasSubstr("\"exit_code\": 0}"));

  std::string dbf = tools::dbf_image(parts());
  put32(dbf, 4, 2);
  write_file(dir / "parts.dbf", dbf);
  EXPECT_EQ(run_check({dir.path().string(), "parts", "partcode"}).exit_code, 1);

  // Without pairs: the six tables vorlix reads, none of them here.
  run = run_check({dir.path().string()});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_THAT(run.out, HasSubstr("supplrs.dbf: not checked: file not found\n"));
  EXPECT_THAT(run.out, HasSubstr("12 files: 0 ok, 0 with problems, 12 not checked\n"));

  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{}, {dir.path().string(), "parts"}}) {
    run = run_check(wrong);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_THAT(run.err, HasSubstr("usage: vorlix-check"));
  }
}

TEST(CheckProgram, HelpAndVersionAnywhereOnTheCommandLine) {
  TempDir dir;  // an empty database folder: no file is looked for
  const std::vector<std::vector<std::string>> help = {
      {"--help"}, {"-h"}, {dir.path().string(), "--help"}, {"--json", dir.path().string(), "-h"}};
  for (const auto& args : help) {
    const ProgramRun run = run_check(args);
    EXPECT_EQ(run.exit_code, 0) << args.back();
    EXPECT_THAT(run.out, ::testing::StartsWith("usage: vorlix-check [--json] DATABASE-FOLDER"));
    EXPECT_EQ(run.err, "");
  }
  const std::vector<std::vector<std::string>> version = {
      {"--version"}, {dir.path().string(), "--version"}, {dir.path().string(), "a", "--version"}};
  for (const auto& args : version) {
    const ProgramRun run = run_check(args);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "vorlix-check " VX_EXPECTED_VERSION "\n");
    EXPECT_EQ(run.err, "");
  }
}

TEST(CheckProgram, ATableHeldExclusivelyIsReportedAtOnce) {
  TempDir dir;
  write_file(dir / "parts.dbf", tools::dbf_image(parts()));
  write_file(dir / "partcode.ntx", tools::ntx_image(parts()));
  HeldFile holder(dir / "parts.dbf", /*exclusive=*/true);
  // Nothing is waited for: the holder lets go only after the run, so a wait would never end.
  const ProgramRun run = run_check({dir.path().string(), "parts", "partcode"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_THAT(run.out, HasSubstr("parts.dbf: not checked: held exclusively by another program\n"));
  EXPECT_THAT(run.out, HasSubstr("partcode.ntx: ok, 3 keys, 1 level (not compared"));
}

// A writer of another program: holds the index's read-lock byte exclusively (as it does while
// changing the tree) for a moment, in a child process, and says so just before it lets go.
class LockByteHolder {
 public:
  LockByteHolder(const std::filesystem::path& index, int milliseconds) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(letting_go_) != 0) throw std::runtime_error("pipe failed");
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(letting_go_[0]);
      const int fd = ::open(index.c_str(), O_RDWR);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      lock.l_start = 1000000000;
      lock.l_len = 1;
      const char ok = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 1 : 0;
      (void)!::write(ready[1], &ok, 1);
      ::usleep(static_cast<useconds_t>(milliseconds) * 1000);
      (void)!::write(letting_go_[1], &ok, 1);
      lock.l_type = F_UNLCK;
      ::fcntl(fd, F_SETLK, &lock);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(letting_go_[1]);
    char ok = 0;
    const bool told = ::read(ready[0], &ok, 1) == 1;
    ::close(ready[0]);
    if (!told || ok != 1) throw std::runtime_error("could not hold the lock byte");
  }
  ~LockByteHolder() {
    ::close(letting_go_[0]);
    ::waitpid(child_, nullptr, 0);
  }
  // Whether the writer has begun to let go of the lock (without waiting for it).
  bool let_go() {
    ::fcntl(letting_go_[0], F_SETFL, O_NONBLOCK);
    char c = 0;
    return ::read(letting_go_[0], &c, 1) == 1;
  }

 private:
  pid_t child_ = -1;
  int letting_go_[2] = {-1, -1};
};

TEST(CheckProgram, WaitsForAWriterHoldingTheReadLockAndReportsOk) {
  TempDir dir;
  write_file(dir / "parts.dbf", tools::dbf_image(parts()));
  write_file(dir / "partcode.ntx", tools::ntx_image(parts()));
  LockByteHolder writer(dir / "partcode.ntx", 300);
  const ProgramRun run = run_check({dir.path().string(), "parts", "partcode"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_THAT(run.out, HasSubstr("partcode.ntx: ok, 3 keys, 1 level\n"));
  // The check could read the index only once the writer let go.
  EXPECT_TRUE(writer.let_go());
}

}  // namespace
}  // namespace vx::testing
