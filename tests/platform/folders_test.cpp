// Folder-exists test, file test and the current directory, on a small tree in a temporary folder.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/names.h"
#include "platform/platform.h"
#include "support/simulated_share.h"
#include "support/test_support.h"

namespace vx::platform {
namespace {

namespace fs = std::filesystem;
using vx::testing::backslashed;
using vx::testing::TempDir;
using vx::testing::visible;
using vx::testing::write_file;

// Each test runs with the temporary folder as current directory, and puts the old one back.
class FoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd_ = fs::current_path();
    fs::current_path(tmp_.path());
  }
  void TearDown() override { fs::current_path(saved_cwd_); }

  TempDir tmp_;

 private:
  fs::path saved_cwd_;
};

TEST_F(FoldersTest, FolderExists) {
  fs::create_directories("empty");
  fs::create_directories("subs_only/a");
  fs::create_directories("subs_only/b");
  write_file("hidden_only/.profile", "x");
  write_file("readonly/inside.txt", "x");
  fs::permissions("readonly", fs::perms::owner_read | fs::perms::owner_exec);
  write_file("file.txt", "x");
  fs::create_directory_symlink("empty", "link_to_folder");
  fs::create_symlink("nowhere", "broken_link");
  fs::create_symlink("file.txt", "link_to_file");

  struct Case {
    std::string path;
    bool exists;
  };
  const std::vector<Case> cases = {
      {"empty", true},
      {"subs_only", true},
      {"hidden_only", true},
      {"readonly", true},
      {"link_to_folder", true},
      {"subs_only\\a", true},
      {"subs_only/a", true},
      {"subs_only\\a\\", true},
      {backslashed(tmp_.path() / "subs_only" / "b"), true},
      // Doubled separators, also at the start, as a path built from an empty directory has.
      {"\\" + backslashed(tmp_.path() / "subs_only" / "b"), true},
      {"subs_only\\\\a", true},
      {".", true},
      {"missing", false},
      {"missing\\child", false},
      {"file.txt", false},
      {"file.txt\\child", false},
      {"link_to_file", false},
      {"broken_link", false},
      {"", false},
      {std::string(300, 'x'), false},  // a name the file system refuses
      {std::string("empty\0tail", 10), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(folder_exists(c.path), c.exists) << '"' << visible(c.path) << '"';
  }
}

TEST_F(FoldersTest, FolderExistsIsFalseWhenTheLookUpIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  fs::create_directories("locked/inner");
  fs::permissions("locked", fs::perms::none);
  EXPECT_FALSE(folder_exists("locked\\inner"));
}

TEST_F(FoldersTest, FileMatches) {
  write_file("top.txt", "x");
  write_file("pics/a.jpg", "x");
  write_file("pics/A1.JPG", "x");
  write_file("pics/.hidden.jpg", "x");
  write_file("pics/br[1].jpg", "x");
  fs::create_directories("pics/folder.jpg");
  fs::create_symlink("a.jpg", "pics/link_file.jpg");
  fs::create_directory_symlink("folder.jpg", "pics/link_dir.jpg");
  fs::create_symlink("nowhere", "pics/broken.jpg");
  ASSERT_EQ(::mkfifo("pics/pipe.jpg", 0644), 0);
  write_file("only_skipped/.hidden", "x");
  fs::create_directories("only_skipped/sub");
  write_file("pic?/a.jpg", "x");  // POSIX allows the name; we still take "?" as a wildcard

  struct Case {
    std::string path;
    bool found;
  };
  const std::vector<Case> cases = {
      // Plain names, in both separator forms, relative and absolute.
      {"pics\\a.jpg", true},
      {"pics/a.jpg", true},
      {backslashed(tmp_.path() / "pics" / "a.jpg"), true},
      {"\\" + backslashed(tmp_.path() / "pics" / "a.jpg"), true},
      {"pics\\\\a.jpg", true},
      {"top.txt", true},
      {"missing.txt", false},
      {"missing\\a.jpg", false},
      {"pics\\", false},
      // Letter case counts.
      {"pics\\A1.JPG", true},
      {"pics\\a1.jpg", false},
      {"pics\\A.JPG", false},
      // Wildcards: "*" is any run, also empty; "?" is one byte; the whole name must match.
      {"pics\\*.jpg", true},
      {"pics\\?.jpg", true},
      {"pics\\*a.jpg", true},
      {"pics\\a.jpg*", true},
      {"pics\\**.jpg", true},
      {"pics\\a.jp?", true},
      {"pics\\A?.JPG", true},
      {"pics\\a.jpg?", false},
      {"pics\\*.jp", false},
      {"pics\\??.jpg", false},
      {"pics\\*", true},
      // "[" is an ordinary character, not the start of a set.
      {"pics\\br[1].jpg", true},
      {"pics\\b?[1]*", true},
      {"pics\\br[0-9].jpg", false},
      // Hidden names, folders and anything that is not a regular file are passed over.
      {"pics\\.hidden.jpg", false},
      {"pics\\.h*", false},
      {"pics\\folder.jpg", false},
      {"pics\\fold*", false},
      {"pics\\link_file.jpg", true},
      {"pics\\link_dir.jpg", false},
      {"pics\\broken.jpg", false},
      {"pics\\pipe.jpg", false},
      {"only_skipped\\*", false},
      {"only_skipped\\sub", false},
      // A wildcard in the folder part names no folder.
      {"p*cs\\a.jpg", false},
      {"pic?\\a.jpg", false},
      {"*\\a.jpg", false},
      // A NUL byte never shortens the path to another one.
      {std::string("pics\0x", 6) + "\\a.jpg", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_matches(c.path), c.found) << '"' << visible(c.path) << '"';
  }
}

// On a file system that ignores letter case, such as a Windows server's share, a name without
// wildcards matches as the file system matches it: in any letter case. A name with wildcards is
// matched against the folder's names as they are spelt. Hidden names, folders and everything else
// that is no plain file stay passed over.
TEST_F(FoldersTest, FileMatchesAsTheFileSystemMatchesNames) {
  write_file("served/pics/AB12.png", "x");
  write_file("served/pics/.hidden.jpg", "x");
  fs::create_directories("served/pics/folder.jpg");
  ASSERT_EQ(::mkfifo("served/pics/pipe.jpg", 0644), 0);
  vx::testing::SimulatedShare share(tmp_.path() / "served", {.ignore_case = true});
  if (!share.mounted()) GTEST_SKIP() << share.why_not();
  const std::string root = backslashed(share.path());
  struct Case {
    std::string name;
    bool found;
  };
  const std::vector<Case> cases = {
      {"pics\\AB12.png", true},     {"pics\\ab12.png", true},    {"PICS\\aB12.PNG", true},
      {"pics\\AB1?.png", true},     {"pics\\ab1?.png", false},   {"pics\\ab12.jpg", false},
      {"pics\\.HIDDEN.jpg", false}, {"pics\\FOLDER.jpg", false}, {"pics\\Pipe.jpg", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_matches(root + "\\" + c.name), c.found) << c.name;
  }
}

// A folder listed once answers for every name in it as the file test does, one test per name.
TEST_F(FoldersTest, FolderListingAnswersAsTheFileTest) {
  for (const char* file :
       {"a.jpg", "A1.JPG", "Ab12.png", ".hidden.jpg", "br[1].jpg", "*x.jpg", " trail .jpg "}) {
    write_file(fs::path("pics") / file, "x");
  }
  fs::create_directories("pics/folder.jpg");
  for (const auto& [target, link] :
       {std::pair{"a.jpg", "link_file.jpg"}, {"nowhere", "broken.jpg"}}) {
    fs::create_symlink(target, fs::path("pics") / link);
  }
  fs::create_directory_symlink("folder.jpg", "pics/link_dir.jpg");
  ASSERT_EQ(::mkfifo("pics/pipe.jpg", 0644), 0);

  const std::optional<std::vector<FolderEntry>> entries = list_folder("pics\\");
  ASSERT_TRUE(entries.has_value());
  // Every entry but "." and "..", marked as the file test sees it.
  std::vector<std::string> seen;
  for (const FolderEntry& e : *entries) {
    seen.push_back(e.name + ":" + (e.plain_file ? "p" : "") + (e.hidden ? "h" : "") +
                   (e.folder ? "f" : ""));
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{" trail .jpg :p", "*x.jpg:p", ".hidden.jpg:h",
                                            "A1.JPG:p", "Ab12.png:p", "a.jpg:p", "br[1].jpg:p",
                                            "broken.jpg:", "folder.jpg:f", "link_dir.jpg:f",
                                            "link_file.jpg:p", "pipe.jpg:"}));

  const bool ignores_case = folder_ignores_case("pics", *entries);
  EXPECT_FALSE(ignores_case);  // the test folders lie on a file system that heeds case

  const std::vector<std::string> names = {"a.jpg",
                                          "A.JPG",
                                          "a1.jpg",
                                          "A1.JPG",
                                          "ab12.png",
                                          "Ab12.png",
                                          "AB12.PNG",
                                          "*.jpg",
                                          "?.jpg",
                                          "A?.JPG",
                                          "*",
                                          "*x.jpg",
                                          ".hidden.jpg",
                                          ".h*",
                                          "hidden.jpg",
                                          "br[1].jpg",
                                          "br[0-9].jpg",
                                          " trail .jpg ",
                                          "trail.jpg",
                                          "folder.jpg",
                                          "link_file.jpg",
                                          "link_dir.jpg",
                                          "broken.jpg",
                                          "pipe.jpg",
                                          "missing.jpg",
                                          std::string("a\0.jpg", 6)};
  for (const std::string& name : names) {
    bool listed = false;
    for (const FolderEntry& e : *entries) {
      listed = listed || (e.plain_file && name_matches(name, e.name, ignores_case));
    }
    EXPECT_EQ(listed, file_matches("pics\\" + name)) << '"' << visible(name) << '"';
  }
}

// On a file system that ignores letter case, a name without wildcards is found in any case.
TEST(FolderNames, NameMatchesAndTheCaseProbe) {
  const struct {
    const char* last_part;
    const char* name;
    bool heeding;
    bool ignoring;
  } cases[] = {
      {"AB12.jpg", "AB12.jpg", true, true},    {"ab12.jpg", "AB12.JPG", false, true},
      {"AB12.jpg", "AB12.jpg ", false, false}, {"AB12.jpg", "AB12.jpeg", false, false},
      {"AB*.jpg", "AB12.jpg", true, true},     {"A?12.jpg", "AB12.jpg", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(name_matches(c.last_part, c.name, false), c.heeding) << c.last_part << c.name;
    EXPECT_EQ(name_matches(c.last_part, c.name, true), c.ignoring) << c.last_part << c.name;
  }
  EXPECT_FALSE(name_matches(std::string("AB\0.jpg", 7), std::string("AB\0.jpg", 7), false));

  const auto entry = [](const char* name) { return FolderEntry{name, true, false, false}; };
  EXPECT_EQ(case_probe_name({entry("1234"), entry("Ab1.jpg")}), "aB1.JPG");
  EXPECT_EQ(case_probe_name({entry("Ab1.jpg"), entry("aB1.JPG")}), std::nullopt);
  EXPECT_EQ(case_probe_name({entry("1234"), entry("-5")}), std::nullopt);
  // A name the code page cannot spell ("?" in its place) names no file to look up.
  FolderEntry unspelt = entry("?odz.jpg");
  unspelt.exact = false;
  unspelt.utf8 = "\xC5\x81odz.jpg";
  EXPECT_EQ(case_probe_name({unspelt, entry("Ab1.jpg")}), "aB1.JPG");
  EXPECT_EQ(case_probe_name({unspelt}), std::nullopt);
}

// The names Windows answers with a device in every folder, at the edges of the rule: an
// extension, blanks and dots after the word, letter case, the digits that count.
TEST(FolderNames, ReservedDeviceNames) {
  const struct {
    const wchar_t* name;
    bool device;
  } cases[] = {
      {L"CON", true},         {L"con", true},       {L"NUL", true},           {L"PRN", true},
      {L"AUX", true},         {L"aUx.txt", true},   {L"nul.txt", true},       {L"NUL .png", true},
      {L"NUL.", true},        {L"NUL  ", true},     {L"CON.tar.gz", true},    {L"COM1", true},
      {L"COM9.jpg", true},    {L"lpt1", true},      {L"LPT9.png", true},      {L"COM0", true},
      {L"LPT0", true},        {L"COM\u00B9", true}, {L"LPT\u00B3.jpg", true}, {L"CONIN$", true},
      {L"conout$.txt", true}, {L"NULL.png", false}, {L"COM10", false},        {L"LPT10.jpg", false},
      {L"COM", false},        {L"LPT", false},      {L"COMA", false},         {L"COM\u2074", false},
      {L"CONIN", false},      {L" NUL", false},     {L"CON_.png", false},     {L"XCON", false},
      {L"CONOUT$$", false},   {L"", false},         {L".NUL", false},         {L"N\u00DCL", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reserved_device_name(c.name), c.device)
        << ::testing::PrintToString(std::wstring(c.name));
  }
}

TEST_F(FoldersTest, ListFolderOfWhatIsNoFolder) {
  write_file("file.txt", "x");
  fs::create_directories("empty");
  EXPECT_FALSE(list_folder("missing").has_value());
  EXPECT_FALSE(list_folder("file.txt").has_value());
  EXPECT_FALSE(list_folder(std::string("empty\0x", 7)).has_value());  // never the shorter path
  ASSERT_TRUE(list_folder("empty").has_value());
  EXPECT_TRUE(list_folder("empty")->empty());
  EXPECT_FALSE(folder_ignores_case("empty", {}));
}

TEST_F(FoldersTest, ChangeDirAndCurrentDir) {
  fs::create_directories("sub dir/inner");
  write_file("file.txt", "x");
  const fs::path home = fs::canonical(tmp_.path());

  CurrentDir dir = current_dir();
  EXPECT_EQ(dir.drive, '\0');
  EXPECT_EQ(dir.path, backslashed(home));

  ASSERT_TRUE(change_dir(backslashed(home / "sub dir" / "inner")));
  EXPECT_EQ(fs::current_path(), home / "sub dir" / "inner");
  EXPECT_EQ(current_dir().path, backslashed(home / "sub dir" / "inner"));

  ASSERT_TRUE(change_dir("..\\.."));
  EXPECT_EQ(current_dir().path, backslashed(home));

  // A failed change leaves the current directory where it was.
  EXPECT_FALSE(change_dir("missing"));
  EXPECT_FALSE(change_dir("file.txt"));
  EXPECT_FALSE(change_dir(""));
  EXPECT_FALSE(change_dir(std::string("sub dir\0zz", 10)));
  EXPECT_EQ(current_dir().path, backslashed(home));

  ASSERT_TRUE(change_dir("\\"));
  EXPECT_EQ(current_dir().path, "\\");
}

TEST_F(FoldersTest, CurrentDirReadsALongPath) {
  fs::path deep = fs::canonical(tmp_.path());
  for (int i = 0; i < 12; ++i) deep /= std::string(60, static_cast<char>('a' + i));
  fs::create_directories(deep);
  ASSERT_TRUE(change_dir(deep.string()));
  EXPECT_EQ(current_dir().path, backslashed(deep));
}

}  // namespace
}  // namespace vx::platform
