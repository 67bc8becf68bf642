/*
 * Passes the folder and file operations on to the platform layer, adding the 0x1A end mark to
 * written files and trimming the current directory's text. CURDRIVE and CURDIR query the platform
 * on each call and keep nothing between calls.
 */
#include "runtime/files.h"

#include "platform/platform.h"

namespace vx {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/' || c == ':'; }

}  // namespace

bool folder_exists(const std::string& path) { return platform::folder_exists(path); }

bool file_exists(const std::string& path) { return platform::file_matches(path); }

void make_folder(const std::string& path) { platform::make_folders(path); }

bool MEMOWRIT(const std::string& name, const std::string& text) {
  return platform::write_whole_file(name, text, '\x1A');
}

bool DIRCHANGE(const std::string& path) { return platform::change_dir(path); }

std::string CURDRIVE() {
  const char drive = platform::current_dir().drive;
  return drive == '\0' ? std::string() : std::string(1, drive);
}

std::string CURDIR() {
  std::string dir = platform::current_dir().path;
  if (!dir.empty() && is_separator(dir.front())) dir.erase(0, 1);
  // Tests for empty again because the line above may have removed the only character: "\" is "" by
  // now, while "\DATA\" ends as "DATA".
  if (!dir.empty() && is_separator(dir.back())) dir.pop_back();
  return dir;
}

}  // namespace vx
