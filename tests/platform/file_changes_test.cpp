// Renaming, copying and writing files without ever replacing one, on a temporary folder.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/test_support.h"

namespace vx::platform {
namespace {

namespace fs = std::filesystem;
using vx::testing::read_file;
using vx::testing::TempDir;
using vx::testing::write_file;

// A taken target is refused whether it is a file or a folder, with the same code. The steps share
// one folder, so "a" must survive the refusals for the later rename to "c" to work.
TEST(FileChanges, RenameNeverReplaces) {
  TempDir dir;
  write_file(dir / "a", "a");
  write_file(dir / "b", "b");
  fs::create_directory(dir / "folder");
  int os_error = 0;
  EXPECT_FALSE(rename_no_replace((dir / "a").string(), (dir / "b").string(), &os_error));
  EXPECT_EQ(os_error, kFileExists);
  EXPECT_FALSE(rename_no_replace((dir / "a").string(), (dir / "folder").string(), &os_error));
  EXPECT_EQ(os_error, kFileExists);
  // A refusal must leave both sides as they were, not just report an error.
  EXPECT_EQ(read_file(dir / "a"), "a");
  EXPECT_EQ(read_file(dir / "b"), "b");
  EXPECT_FALSE(rename_no_replace((dir / "gone").string(), (dir / "c").string(), &os_error));
  EXPECT_EQ(os_error, kFileNotFound);
  // The program's "\" separators, as every other call takes them.
  EXPECT_TRUE(
      rename_no_replace(dir.path().string() + "\\a", dir.path().string() + "\\c", &os_error));
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_EQ(read_file(dir / "c"), "a");
  // With a zero byte inside, a C string would end at "c", a file that exists by now, and the wrong
  // file would be renamed. The whole name has to be refused instead.
  EXPECT_FALSE(rename_no_replace((dir / "c").string() + std::string(1, '\0') + "x",
                                 (dir / "d").string(), &os_error));
}

TEST(FileChanges, CopyMakesANewFileOnly) {
  TempDir dir;
  // Longer than a 64 KiB block, so a copy that stopped after one such block would differ from its
  // source in the comparison below.
  write_file(dir / "a", std::string(200000, 'x'));
  write_file(dir / "b", "b");
  int os_error = 0;
  EXPECT_FALSE(copy_to_new((dir / "a").string(), (dir / "b").string(), &os_error));
  EXPECT_EQ(os_error, kFileExists);
  EXPECT_EQ(read_file(dir / "b"), "b");
  // The same source succeeds once the target name is free, so the refusal above came from the
  // existing "b" alone.
  EXPECT_TRUE(copy_to_new((dir / "a").string(), (dir / "c").string(), &os_error));
  EXPECT_EQ(read_file(dir / "c"), read_file(dir / "a"));
  // A folder is not a file to copy, and nothing is left behind.
  fs::create_directory(dir / "folder");
  EXPECT_FALSE(copy_to_new((dir / "folder").string(), (dir / "d").string(), &os_error));
  EXPECT_FALSE(fs::exists(dir / "d"));
  EXPECT_TRUE(remove_file((dir / "c").string(), &os_error));
  EXPECT_FALSE(fs::exists(dir / "c"));
  // The second removal finds nothing, and that is reported as an error rather than passed over as
  // already done.
  EXPECT_FALSE(remove_file((dir / "c").string(), &os_error));
  EXPECT_EQ(os_error, kFileNotFound);
}

// Each mode has its own demand on the file: kEnd needs one to exist, kNewFile needs none, and
// kEmptied is used here on an existing one.
TEST(FileChanges, WriteToFile) {
  TempDir dir;
  const std::string path = (dir / "list").string();
  int os_error = 0;
  EXPECT_FALSE(write_to_file(path, "x", WriteAt::kEnd, &os_error));  // no file yet
  EXPECT_TRUE(write_to_file(path, "one\n", WriteAt::kNewFile, &os_error));
  EXPECT_FALSE(write_to_file(path, "again\n", WriteAt::kNewFile, &os_error));
  EXPECT_EQ(os_error, kFileExists);
  EXPECT_TRUE(write_to_file(path, "two\n", WriteAt::kEnd, &os_error));
  EXPECT_EQ(read_file(dir / "list"), "one\ntwo\n");
  // The old text is longer than the new, which shows that it is dropped first: writing over the
  // start alone would leave "new\ntwo\n".
  EXPECT_TRUE(write_to_file(path, "new", WriteAt::kEmptied, &os_error));
  EXPECT_EQ(read_file(dir / "list"), "new");
}

}  // namespace
}  // namespace vx::platform
