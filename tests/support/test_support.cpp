/*
 * Gives tests a scratch folder, whole-file byte access, and text pictures of folder trees and raw
 * bytes that can be compared or printed. A TempDir makes its folder on construction and clears it
 * on destruction, so paths taken from it are good only while the object lives. The free functions
 * keep no state between calls; tree_snapshot reads regular files through read_file, so its map
 * holds their full contents in memory.
 */
#include "test_support.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace vx::testing {

char note_left(int fd) {
  struct pollfd p {
    fd, POLLIN, 0
  };
  char note = 0;
  // The zero timeout makes poll return at once, and read runs only after poll reports the
  // descriptor, so an empty pipe does not block the test. A closed pipe with nothing left makes
  // read return 0, which also ends as 0 here.
  if (::poll(&p, 1, 0) != 1 || ::read(fd, &note, 1) != 1) return 0;
  return note;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vx-test-XXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string and
  // holds the real folder name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only files and folders behind; make them removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // The bits are added before the iterator moves on, because the increment is what opens this
    // folder to descend into it.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string backslashed(const std::filesystem::path& path) {
  std::string out = path.string();
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::map<std::string, std::string> tree_snapshot(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const fs::file_status status = entry.symlink_status();
    // The relative path is worked out from the text alone and written with "/", so keys do not
    // depend on where the root lies.
    std::string& seen = entries[entry.path().lexically_relative(root).generic_string()];
    if (fs::is_symlink(status)) {
      seen = "-> " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_directory(status)) {
      seen = "/";
    } else if (fs::is_regular_file(status)) {
      seen = read_file(entry.path());
    } else {
      seen = "(other)";
    }
  }
  return entries;
}

std::string visible(const std::string& bytes) {
  std::string out;
  // Taken as unsigned, a byte such as 0xE9 is 233 and prints as "\xE9"; as a signed char it would
  // be negative. A backslash is copied unchanged, so the result is for reading and cannot be
  // turned back into bytes.
  for (unsigned char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace vx::testing
