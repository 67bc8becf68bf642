// The report programs' paths: a path the user gave split into its folder and last name.
#include "report/files.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vx::report
