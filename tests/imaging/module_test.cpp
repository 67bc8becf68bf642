// The libvips module as the program loads it: on the first decode, from the built module
// (VX_IMAGING_MODULE_FILE), and what it brings into the process.
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "elf_bytes.h"
#include "imaging/module.h"
#include "test_support.h"

namespace vx::imaging {
namespace {

std::string fixture(const std::string& name) {
  return vx::testing::read_file(std::string(VX_FIXTURES_DIR) + "/imaging/" + name);
}

// The three calls that decode, on `codec`: each one's words, empty where it succeeded.
std::vector<std::string> every_call(Codec& codec, const std::string& bytes) {
  std::vector<std::string> words(3);
  Size size;
  Encoded encoded;
  if (codec.decode(bytes, &size, &words[0])) words[0].clear();
  if (codec.thumbnail(bytes, 32, &encoded, &words[1])) words[1].clear();
  if (codec.to_png(bytes, &encoded, &words[2])) words[2].clear();
  return words;
}

// A module that cannot be loaded is this machine's failure, on every call and every time, naming
// the module and why: never a verdict on the picture.
TEST(Module, OneThatCannotBeLoadedFailsEveryCallAsThisMachines) {
  const struct {
    const char* name;
    std::string path;
    std::string why;  // what the words say after the path
  } cases[] = {
      {"missing", "/nonexistent/vorlix-imaging.so",
       "cannot be loaded (cannot open shared object file: No such file or directory)"},
      {"another build", VX_OTHER_BUILD_MODULE,
       "cannot be loaded (it is of another build: vorlix 0.9.0, imaging module 0, not " +
           std::string(kModuleBuild) + ")"},
      {"no program path", "", "cannot be loaded (this program cannot tell where it is)"},
  };
  const std::string picture = fixture("photo.png");
  for (const auto& c : cases) {
    const std::unique_ptr<Codec> codec = module_codec(c.path);
    for (int time = 0; time < 2; ++time) {
      for (const std::string& why : every_call(*codec, picture)) {
        EXPECT_TRUE(machine_failure(why)) << c.name << ": " << why;
        EXPECT_NE(why.find("the imaging module " + c.path), std::string::npos) << why;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
      }
    }
  }
}

// A module cut short (a disk that filled while it was copied, a package half unpacked), or not a
// module at all, is refused before the system loader maps it, saying so: never SIGBUS from a
// segment mapped past the file's end.
TEST(Module, OneThatIsNotWholeIsRefusedWithWords) {
  const std::string whole = vx::testing::read_file(VX_IMAGING_MODULE_FILE);
  ASSERT_GT(whole.size(), 40'000u);
  const struct {
    const char* name;
    std::string bytes;
    std::string why;
  } cases[] = {
      {"empty", "", "(not a shared object of this machine: no ELF header)"},
      {"random bytes", std::string(4096, '\x5A'),
       "(not a shared object of this machine: no ELF header)"},
      {"inside the ELF header", whole.substr(0, 40),
       "(cut short: 40 bytes, less than its ELF header)"},
      {"inside the program headers", whole.substr(0, 100),
       "(cut short: 100 bytes, its program headers end at "},
      {"inside a loaded segment", whole.substr(0, 40'000),
       "(cut short: 40000 bytes, a loaded segment ends at "},
      {"one byte short of its loaded segments", whole.substr(0, testing::loaded_end(whole) - 1),
       "(cut short: "},
  };
  const std::string picture = fixture("photo.png");
  vx::testing::TempDir dir;
  for (const auto& c : cases) {
    const std::string path = dir / (std::string(c.name) + ".so");
    vx::testing::write_file(path, c.bytes);
    const std::unique_ptr<Codec> codec = module_codec(path);
    for (const std::string& why : every_call(*codec, picture)) {
      EXPECT_TRUE(why.starts_with("not decoded here: the imaging module " + path +
                                  " cannot be loaded " + c.why))
          << c.name << ": " << why;
    }
  }
}

// The program's own module path is absolute and names the module, whatever the current folder.
TEST(Module, PathIsFoundFromTheProgramItself) {
  const std::string path = module_path();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/') << path;
  EXPECT_TRUE(path.ends_with("/vorlix-imaging.so")) << path;
}

// Threads that make the first call at once load the module once, and each gets its picture.
TEST(Module, FirstCallsOnSeveralThreadsAtOnce) {
  const std::unique_ptr<Codec> codec = module_codec(VX_IMAGING_MODULE_FILE);
  const std::string picture = fixture("photo.jpg");
  std::vector<std::string> words(4);
  std::vector<Size> sizes(words.size());
  std::vector<std::thread> threads;
  for (size_t t = 0; t < words.size(); ++t) {
    threads.emplace_back([&, t] { codec->decode(picture, &sizes[t], &words[t]); });
  }
  for (std::thread& t : threads) t.join();
  for (size_t t = 0; t < words.size(); ++t) {
    EXPECT_EQ(words[t], "") << t;
    EXPECT_EQ(sizes[t].width, 640u) << t;
    EXPECT_EQ(sizes[t].height, 480u) << t;
  }
}

// In a process of its own: a decode with the address space limited to what the process holds
// and a little more, then one without the limit; ends with 0 when the first is this machine's
// want of memory and the second decodes.
[[noreturn]] void decode_without_and_with_room() {
  const std::string picture = fixture("photo.png");
  const std::unique_ptr<Codec> codec = module_codec(VX_IMAGING_MODULE_FILE);
  std::ifstream status("/proc/self/status");
  rlim_t size = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmSize:")) size = std::stoull(line.substr(7)) * 1024;
  }
  // Room for a little more of the program's own, not for libvips and its libraries.
  const rlimit tight = {size + (8 << 20), RLIM_INFINITY};
  if (size == 0 || ::setrlimit(RLIMIT_AS, &tight) != 0) std::exit(3);
  Size decoded;
  std::string why;
  const bool made = codec->decode(picture, &decoded, &why);
  const rlimit room = {RLIM_INFINITY, RLIM_INFINITY};
  ::setrlimit(RLIMIT_AS, &room);
  if (made || !why.starts_with("not decoded here: out of memory: the imaging module ")) {
    std::cerr << "with no room: " << why << "\n";
    std::exit(1);
  }
  if (!codec->decode(picture, &decoded, &why)) {
    std::cerr << "with room: " << why << "\n";
    std::exit(2);
  }
  std::exit(0);
}

// No room in the address space for libvips is this machine's want of memory, and a later call,
// with room, loads it. (Not under the sanitizers, which cannot run with the address space
// limited.)
TEST(Module, NoRoomToLoadItIsOutOfMemoryAndTriedAgain) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers cannot run with the address space limited";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(decode_without_and_with_room(), ::testing::ExitedWithCode(0), "");
}

// The shared objects this process has mapped whose path holds any of `parts`.
std::vector<std::string> mapped(const std::vector<std::string>& parts) {
  std::ifstream maps("/proc/self/maps");
  std::vector<std::string> found;
  for (std::string line; std::getline(maps, line);) {
    for (const std::string& part : parts) {
      if (line.find(part) != std::string::npos) {
        // An object is mapped in several pieces: named once.
        const std::string path = line.substr(std::min(line.find('/'), line.size()));
        if (found.empty() || found.back() != path) found.push_back(path);
        break;
      }
    }
  }
  return found;
}

// Ends the child with what was found, if anything was.
void expect_none(const std::vector<std::string>& found, const char* when) {
  if (found.empty()) return;
  std::cerr << when << ":";
  for (const std::string& path : found) std::cerr << " " << path;
  std::cerr << "\n";
  std::exit(1);
}

// libvips comes into the process with the first decode, not before (a report that decodes
// nothing never maps it), and of libvips' modules none ever does: not ImageMagick's, poppler's,
// libheif's, OpenSlide's or libjxl's, even where the environment points libvips at them. In a
// process of its own, which nothing has decoded in before.
TEST(Module, LibvipsOnlyWithTheFirstDecodeAndNoneOfItsModules) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string picture = fixture("photo.jpg");
        if (sniff(picture) != Format::kJpeg) std::exit(3);
        const std::unique_ptr<Codec> codec = module_codec(VX_IMAGING_MODULE_FILE);
        system_codec();
        expect_none(mapped({"libvips", "vorlix-imaging"}), "before a decode");
        ::setenv("VIPSHOME", "/usr", 1);
        for (const std::string& why : every_call(*codec, picture)) {
          if (!why.empty()) {
            std::cerr << why << "\n";
            std::exit(2);
          }
        }
        if (mapped({"libvips.so"}).empty()) std::exit(4);
        expect_none(mapped({"vips-modules", "libMagick", "libpoppler", "libheif", "libopenslide",
                            "libjxl"}),
                    "after a decode");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vx::imaging
