// Helpers shared by the test suites: temporary folders and whole-file reads and writes.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace vx::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The whole file as bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Writes the bytes, creating the parent folders.
void write_file(const std::filesystem::path& path, const std::string& bytes);

// Every entry below `root`, by its path from there, a link not followed: a file's bytes, "/" for
// a folder, "-> target" for a link, "(other)" for a pipe or a device. Two snapshots differ when
// anything in the tree changed, names or bytes.
std::map<std::string, std::string> tree_snapshot(const std::filesystem::path& root);

// The path as the program builds it: "\" between the parts.
std::string backslashed(const std::filesystem::path& path);

// Makes CR, LF and other control bytes visible ("\r\n", "\x1A"), for readable failure messages.
std::string visible(const std::string& bytes);

// The note another process has left in a pipe (read end `fd`), without waiting for one: 0 when
// none is there yet. A test that must see an event happen before a call returned looks here.
char note_left(int fd);

}  // namespace vx::testing
