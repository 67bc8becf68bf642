// Shared libraries loaded by absolute path alone, and the program's own path they are found from.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace vx::platform {
namespace {

TEST(Library, LoadsByAbsolutePathAndFindsItsSymbols) {
  std::string why;
  void* library = load_library(VX_LOADABLE_LIBRARY, &why);
  ASSERT_NE(library, nullptr) << why;
  const auto answer =
      reinterpret_cast<int (*)()>(library_symbol(library, "vx_loadable_answer", &why));
  ASSERT_NE(answer, nullptr) << why;
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(library_symbol(library, "vx_no_such_symbol", &why), nullptr);
  EXPECT_NE(why.find("vx_no_such_symbol"), std::string::npos) << why;
}

// What cannot be loaded says why in the system loader's words; a name that is not an absolute
// path is refused even where the system would find one by it (the C library is on its path).
TEST(Library, RefusesWhatItCannotLoadSayingWhy) {
  const struct {
    const char* path;
    const char* why;
  } cases[] = {
      {"/nonexistent/library.so", "/nonexistent/library.so: cannot open shared object file"},
      {"libc.so.6", "libc.so.6: not an absolute path"},
      {"./library.so", "./library.so: not an absolute path"},
      {"", ": not an absolute path"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(load_library(c.path, &why), nullptr) << c.path;
    EXPECT_TRUE(why.starts_with(c.why)) << c.path << ": " << why;
  }
}

TEST(Library, ProgramFileIsThisProgram) {
  const std::string program = program_file();
  EXPECT_TRUE(program.starts_with('/')) << program;
  EXPECT_TRUE(program.ends_with("/platform_test")) << program;
  EXPECT_TRUE(native_file_exists(program));
  EXPECT_FALSE(native_file_exists(program.substr(0, program.rfind('/'))));  // a folder
  EXPECT_FALSE(native_file_exists(program + ".none"));
}

}  // namespace
}  // namespace vx::platform
