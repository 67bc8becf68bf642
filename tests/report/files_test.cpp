// The report programs' paths: a path the user gave split into its folder and last name, and the
// names of our files made from the users' names.
#include "report/files.h"

#include <gtest/gtest.h>

#include "report/sha256.h"

namespace vx::report {
namespace {

TEST(Files, FolderAndName) {
  const struct {
    const char* path;
    const char* folder;
    const char* name;
  } kCases[] = {
      {"list.txt", ".", "list.txt"},
      {"db/list.txt", "db/", "list.txt"},
      {"db\\list.txt", "db\\", "list.txt"},
      {"site/", ".", "site"},
      {"/x", "/", "x"},
      {"/tmp/site//", "/tmp/", "site"},
  };
  for (const auto& c : kCases) {
    const auto [folder, name] = folder_and_name(c.path);
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
  }
}

// Spelled bytes, the kept ones as they are, and a name at the bound as it is, one past it cut.
TEST(Files, SpelledNameBoundedAtItsLongest) {
  const std::string at_bound(kSpelledNameMost, 'a');
  const std::string past(kSpelledNameMost + 1, 'a');
  const std::string hash_of_past = sha256_hex(past);
  // A cut that would split the escape of the 95th byte ("_C3") leaves it out whole.
  const std::string escapes = std::string(94, 'a') + std::string(40, '\xC3');
  const struct {
    std::string name;
    const char* kept;
    std::string spelled;
  } kCases[] = {
      {"1234", "", "1234"},
      {"-999", "", "-999"},
      {"AB c.d_e~", "", "_41_42_20c_2Ed_5Fe_7E"},
      {"AB c.d", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "AB_20c_2Ed"},
      {"AB c.d", ".", "_41_42_20c.d"},
      {at_bound, "", at_bound},
      {past, "", std::string(kSpelledNameMost - 65, 'a') + "~" + hash_of_past},
      {std::string(kSpelledNameMost / 3, '\xC3'), "",
       [] {
         std::string s;
         for (size_t k = 0; k < kSpelledNameMost / 3; ++k) s += "_C3";
         return s;
       }()},
      {escapes, "", std::string(94, 'a') + "~" + sha256_hex(escapes)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name.size());
    const std::string spelled = spelled_name(c.name, c.kept);
    EXPECT_EQ(spelled, c.spelled);
    EXPECT_LE(spelled.size(), kSpelledNameMost);
  }
}

// Names longer than the bound that share their readable part still get names of their own.
TEST(Files, SpelledNamesSharingAReadablePartDiffer) {
  const std::string stem(300, '\xE4');
  const std::string a = spelled_name(stem + "1", "");
  const std::string b = spelled_name(stem + "2", "");
  EXPECT_EQ(a.substr(0, a.find('~')), b.substr(0, b.find('~')));
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), kSpelledNameMost - 2);  // the last escape would be cut in two
}

}  // namespace
}  // namespace vx::report
