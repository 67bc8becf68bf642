// Every call that hands a path to the system passes here first, on every system.
//
// A NUL byte would cut the path short in every system call and so name another file: such a path
// is refused here, before any system call, and each call answers as for a path that names
// nothing. The paths come from the command line and from table fields, and a field can hold any
// byte.
#include <algorithm>
#include <utility>

#include "platform/held_locks.h"
#include "platform/os.h"
#include "platform/platform.h"

namespace vx::platform {
namespace {

bool holds_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// Before each system write of write_whole_file: none in the programs, a test's to cut one short.
WriteFault& write_fault() {
  static WriteFault fault;
  return fault;
}

}  // namespace

File File::open(std::string_view path, Share share, int* os_error, bool read_only) {
  *os_error = 0;
  if (holds_nul(path)) {
    *os_error = kFileNotFound;
    return File();
  }
  const intptr_t handle = os::open_file(path, share, os_error, read_only);
  if (handle < 0) return File();
  held_locks::opened(handle, path);
  return File(handle);
}

bool write_whole_file(std::string_view path, std::string_view text, char trailer) {
  return !holds_nul(path) && os::write_whole_file(path, text, trailer);
}

WriteFault set_write_fault(WriteFault fault) {
  return std::exchange(write_fault(), std::move(fault));
}

std::ptrdiff_t os::write_allowance(std::string_view rest) {
  const auto all = static_cast<std::ptrdiff_t>(rest.size());
  return write_fault() ? std::min(write_fault()(rest), all) : all;
}

bool folder_exists(std::string_view path) {
  expect_no_byte_locks("while a folder is looked up");
  return !holds_nul(path) && os::folder_exists(path);
}

bool file_matches(std::string_view path) {
  expect_no_byte_locks("while a file is looked up");
  return !holds_nul(path) && os::file_matches(path);
}

std::optional<std::vector<FolderEntry>> list_folder(std::string_view path) {
  if (holds_nul(path)) return std::nullopt;
  return os::list_folder(path);
}

bool folder_ignores_case(std::string_view path, const std::vector<FolderEntry>& entries) {
  return !holds_nul(path) && os::folder_ignores_case(path, entries);
}

// A name holding NUL reaches no file (see above), so no entry is taken for it.
bool name_matches(std::string_view last_part, std::string_view name, bool ignores_case) {
  return !holds_nul(last_part) && os::name_matches(last_part, name, ignores_case);
}

bool change_dir(std::string_view path) { return !holds_nul(path) && os::change_dir(path); }

void make_folders(std::string_view path) {
  expect_no_byte_locks("while a child program runs");
  if (!holds_nul(path)) os::make_folders(path);
}

bool rename_no_replace(std::string_view from, std::string_view to, int* os_error) {
  *os_error = kFileNotFound;
  return !holds_nul(from) && !holds_nul(to) && os::rename_no_replace(from, to, os_error);
}

bool copy_to_new(std::string_view from, std::string_view to, int* os_error) {
  *os_error = kFileNotFound;
  return !holds_nul(from) && !holds_nul(to) && os::copy_to_new(from, to, os_error);
}

bool remove_file(std::string_view path, int* os_error) {
  *os_error = kFileNotFound;
  return !holds_nul(path) && os::remove_file(path, os_error);
}

bool make_folder(std::string_view path, int* os_error) {
  *os_error = kPathNotFound;
  return !holds_nul(path) && os::make_folder(path, os_error);
}

bool write_to_file(std::string_view path, std::string_view bytes, WriteAt at, int* os_error) {
  *os_error = kFileNotFound;
  return !holds_nul(path) && os::write_to_file(path, bytes, at, os_error);
}

}  // namespace vx::platform
