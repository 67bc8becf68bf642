// vorlix-pictures in a tree that someone else fills, tried as a hostile user would: links that
// lead out of the database, pipes where pictures are expected, an undo list with lines of no run.
// Nothing outside images/ssr changes, nothing private is copied in, and no run waits forever.
#include <sys/stat.h>

#include <fstream>

#include "pictures_fixture.h"

namespace vx::testing {
namespace {

namespace fs = std::filesystem;

class FixSafetyTest : public PicturesTest {
 protected:
  // The program, stopped after 20 seconds (exit code 124): a run that waits forever fails.
  ProgramRun pictures_within_time(const std::vector<std::string>& args) const {
    std::vector<std::string> with_limit = {"20", pictures_program()};
    with_limit.insert(with_limit.end(), args.begin(), args.end());
    return run_program("/usr/bin/timeout", with_limit);
  }

  fs::path ssr() const { return db() / "images" / "ssr"; }
};

// A supplier folder that links out of the tree, and a copy's source that links to a private
// file: both are left for a person with why, and --apply changes and copies nothing.
TEST_F(FixSafetyTest, LinksAreLeftForAPersonAndNeverFollowed) {
  TempDir outside;
  write_file(outside / "shop" / "AB12.jpeg", "outside");
  write_file(outside / "secret.jpg", "private");
  ::chmod((outside / "secret.jpg").c_str(), 0600);
  table(merch_table({
      {"1900001", "Linked folder", "1.00", "0", "T", "", "AB12", "9001"},
      {"1900002", "Linked source", "1.00", "0", "T", "", "CD34", "9002"},
  }));
  fs::create_directories(ssr());
  fs::create_directory_symlink(outside / "shop", ssr() / "9001");
  picture_files({"9002/other.jpg"});
  fs::create_directories(ssr() / "9003");
  fs::create_symlink(outside / "secret.jpg", ssr() / "9003" / "CD34.jpg");
  const auto outside_before = tree_snapshot(outside.path());
  const auto tree_before = tree_snapshot(ssr());

  ProgramRun run = pictures({"--fix", db().string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out, ::testing::HasSubstr(": 0 steps to make the pictures of 0 items found"));
  EXPECT_THAT(run.out,
              ::testing::HasSubstr("images\\ssr\\9001\\AB12.jpeg: the folder images\\ssr\\9001 is "
                                   "a link, which no change follows"));
  EXPECT_THAT(run.out, ::testing::HasSubstr("images\\ssr\\9003\\CD34.jpg: a link"));

  run = pictures({"--fix", "--apply", db().string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(tree_snapshot(outside.path()), outside_before);
  EXPECT_EQ(tree_snapshot(ssr()), tree_before);
}

// A pipe where a picture, a copy's source or an undo list is expected is never opened to wait on:
// every form finishes.
TEST_F(FixSafetyTest, APipeNeverMakesARunWait) {
  table(merch_table({
      {"1910001", "Pipe as picture", "1.00", "0", "T", "", "PP-1", "9101"},
      {"1910002", "Pipe as source", "1.00", "0", "T", "", "PP-2", "9101"},
  }));
  fs::create_directories(ssr() / "9101");
  fs::create_directories(ssr() / "9102");
  ASSERT_EQ(::mkfifo((ssr() / "9101" / "PP-1.jpg").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((ssr() / "9102" / "PP-2.jpg").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((db() / "list.txt").c_str(), 0644), 0);
  const fs::path site = root_.path() / "site";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{db().string()},
        {"--csv", db().string()},
        {"--json", db().string()},
        {"--html", site.string(), db().string()},
        {"--fix", "--apply", db().string()},
        {"--undo", (db() / "list.txt").string(), db().string()}}) {
    SCOPED_TRACE(args[0]);
    const ProgramRun run = pictures_within_time(args);
    EXPECT_NE(run.exit_code, 124) << "the run waited on a pipe";
    EXPECT_NE(run.exit_code, -1) << run.err;
  }
  const ProgramRun run = pictures({"--undo", (db() / "list.txt").string(), db().string()});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "vorlix-pictures: " + (db() / "list.txt").string() +
                         ": cannot be read (not a plain file (a folder, a pipe or a device))\n");
}

// What --undo says: each line passed over with a word on standard output, each line refused with
// why on standard error, and exit code 2 while any line is left for a person.
TEST_F(FixSafetyTest, UndoSaysWhatItPassedOverAndWhatItRefused) {
  table(merch_table({
      {"1920001", "Extension", "1.00", "0", "T", "", "EX-1", "9201"},
      {"1920002", "Doubled", "1.00", "0", "T", "", "DB-1", "9201"},
  }));
  picture_files({"9201/EX-1.jpeg", "9201/DB-1.jpg.jpg"});
  const auto before = tree_snapshot(ssr());
  ProgramRun run = pictures({"--fix", "--apply", db().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::smatch found;
  ASSERT_TRUE(std::regex_search(run.out, found, std::regex("their undo list: (.*\\.txt)\n$")));
  const std::string list = found[1];
  // One step put back by hand; a line of no run's making added.
  fs::rename(ssr() / "9201" / "EX-1.jpg", ssr() / "9201" / "EX-1.jpeg");
  std::ofstream(list, std::ios::app)
      << "remove\timages\\ssr\\9201\\DB-1.jpg\t#0000000000000000\r\n";

  run = pictures({"--undo", list, db().string()});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out,
            "passed over: line 2: images\\ssr\\9201\\EX-1.jpg is not there: the rename was not "
            "made, or was taken back already\n"
            "taken back: 1 step; passed over: 1\n");
  EXPECT_EQ(run.err, "vorlix-pictures: 1 line left as they are, for a person:\n" + list +
                         ": line 4: damaged: its check does not match\n");
  EXPECT_EQ(tree_snapshot(ssr()), before);

  // Run again: nothing left to take back, the same line still refused.
  run = pictures({"--undo", list, db().string()});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_THAT(run.out, ::testing::EndsWith("taken back: 0 steps; passed over: 2\n"));
  EXPECT_EQ(tree_snapshot(ssr()), before);
}

// A temporary copy of a run that stopped is named in the plan, never taken for a picture, and
// never in the way of a later run's copy of the same file.
TEST_F(FixSafetyTest, ALeftoverTemporaryCopyIsNamedAndNotInTheWay) {
  table(merch_table({{"1930001", "Copied", "1.00", "0", "T", "", "CP-1", "9301"}}));
  picture_files({"9302/CP-1.jpg", "9301/~CP-1.jpg.0a1b2c3d.vorlix-copy"});
  ProgramRun run = pictures({"--fix", db().string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out,
              ::testing::EndsWith("\nTemporary copies of a run that stopped (left as they are; "
                                  "--undo with that run's list removes them):\n"
                                  "  images\\ssr\\9301\\~CP-1.jpg.0a1b2c3d.vorlix-copy\n"));
  run = pictures({"--fix", "--apply", db().string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(read_file(ssr() / "9301" / "CP-1.jpg"), picture_bytes(".jpg", "picture"));
  EXPECT_TRUE(fs::exists(ssr() / "9301" / "~CP-1.jpg.0a1b2c3d.vorlix-copy"));
}

// An undo list that others than its owner may write, or that another user owns, could say
// anything: it is refused whole with one line, before any step, and nothing changes.
TEST_F(FixSafetyTest, AnUndoListOthersCouldHaveWrittenIsRefusedWhole) {
  table(merch_table({{"1940001", "Extension", "1.00", "0", "T", "", "EX-2", "9401"}}));
  picture_files({"9401/EX-2.jpeg"});
  ProgramRun run = pictures({"--fix", "--apply", db().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::smatch found;
  ASSERT_TRUE(std::regex_search(run.out, found, std::regex("their undo list: (.*\\.txt)\n$")));
  const std::string list = found[1];
  struct stat st;
  ASSERT_EQ(::stat(list.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a new list is its owner's alone";
  const auto applied = tree_snapshot(ssr());

  ASSERT_EQ(::chmod(list.c_str(), 0666), 0);
  run = pictures({"--undo", list, db().string()});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "vorlix-pictures: " + list +
                         ": refused: others than its owner may write it; an undo list is acted on "
                         "only while its owner alone may change it\n");
  EXPECT_EQ(tree_snapshot(ssr()), applied);
  ASSERT_EQ(::chmod(list.c_str(), 0600), 0);

  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  ASSERT_EQ(::chown(list.c_str(), 4242, static_cast<gid_t>(-1)), 0);
  run = pictures({"--undo", list, db().string()});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "vorlix-pictures: " + list +
                         ": refused: another user owns it; an undo list is taken back only by the "
                         "user whose --apply wrote it\n");
  EXPECT_EQ(tree_snapshot(ssr()), applied);
}

}  // namespace
}  // namespace vx::testing
