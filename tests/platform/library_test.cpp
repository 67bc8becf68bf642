// Shared libraries loaded by absolute path alone, and the program's own path they are found from.
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "elf_bytes.h"
#include "platform/platform.h"
#include "test_support.h"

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

// A file that is not a whole shared object of this machine is refused, saying why, before the
// system loader maps it: a segment mapped past the file's end would end the process with SIGBUS
// when touched. A copy cut right at its last loaded segment's end still loads (what follows,
// the section headers, the loader never reads); one byte less is refused.
TEST(Library, RefusesAFileThatIsNotAWholeSharedObject) {
  const std::string whole = vx::testing::read_file(VX_LOADABLE_LIBRARY);
  ASSERT_GT(whole.size(), sizeof(ElfW(Ehdr)));
  const uint64_t end = testing::loaded_end(whole);
  ASSERT_LT(end, whole.size());
  std::string other_machine = whole;
  other_machine[offsetof(ElfW(Ehdr), e_machine)] ^= 0x55;
  std::string noise(4096, '\0');
  ASSERT_TRUE(random_bytes(noise.data(), noise.size()));
  noise[0] = 'R';  // never the ELF magic by chance
  const struct {
    const char* name;
    std::string bytes;
    const char* why;  // empty: loads
  } cases[] = {
      {"empty", "", "not a shared object of this machine: no ELF header"},
      {"random bytes", noise, "not a shared object of this machine: no ELF header"},
      {"inside the ELF header", whole.substr(0, 20),
       "cut short: 20 bytes, less than its ELF header"},
      {"inside the program headers", whole.substr(0, sizeof(ElfW(Ehdr)) + 10),
       "cut short: 74 bytes, its program headers end at "},
      {"inside the first loaded segment", whole.substr(0, 1000),
       "cut short: 1000 bytes, a loaded segment ends at "},
      {"one byte short of the last loaded segment", whole.substr(0, end - 1), "cut short: "},
      {"of another machine", other_machine, "not a shared object of this machine: of another"},
      {"at the last loaded segment's end", whole.substr(0, end), ""},
  };
  vx::testing::TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = dir / ("library" + std::to_string(n++) + ".so");
    vx::testing::write_file(path, c.bytes);
    std::string why;
    void* library = load_library(path, &why);
    if (*c.why == '\0') {
      EXPECT_NE(library, nullptr) << c.name << ": " << why;
      continue;
    }
    EXPECT_EQ(library, nullptr) << c.name;
    EXPECT_TRUE(why.starts_with(path + ": " + c.why)) << c.name << ": " << why;
  }
  // Not a plain file: a folder, and a FIFO, which must not hold the open up.
  ASSERT_EQ(::mkfifo((dir / "fifo.so").c_str(), 0600), 0);
  for (const std::string& path : {dir.path().string(), (dir / "fifo.so").string()}) {
    std::string why;
    EXPECT_EQ(load_library(path, &why), nullptr) << path;
    EXPECT_EQ(why, path + ": not a plain file") << path;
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
