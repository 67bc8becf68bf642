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
  // A function-local static is built on first use, so the slot is ready however early a caller
  // reaches it.
  static WriteFault fault;
  return fault;
}

// After each listing: none in the programs, a test's to give a name the code page cannot spell.
ListingFault& listing_fault() {
  static ListingFault fault;
  return fault;
}

}  // namespace

// On failure the caller gets a File without a handle and must look at `os_error`. It starts at 0,
// becomes kFileNotFound for a path holding NUL, and is otherwise left to os::open_file.
File File::open(std::string_view path, Share share, int* os_error, bool read_only) {
  *os_error = 0;
  if (holds_nul(path)) {
    *os_error = kFileNotFound;
    return File();
  }
  const intptr_t handle = os::open_file(path, share, os_error, read_only);
  if (handle < 0) return File();
  // Recorded only once the open has succeeded, so a negative handle never enters the lock records.
  held_locks::opened(handle, path);
  return File(handle);
}

bool write_whole_file(std::string_view path, std::string_view text, char trailer) {
  return !holds_nul(path) && os::write_whole_file(path, text, trailer);
}

WriteFault set_write_fault(WriteFault fault) {
  // The earlier fault is handed back, so a test can put it back when it is done.
  return std::exchange(write_fault(), std::move(fault));
}

// How many bytes of `rest` the next system write may take. With 10 bytes left, a fault answering 4
// allows 4 and one answering 50 is held to 10, so a writer never reads past its data. A negative
// answer passes through std::min unchanged, and the POSIX write loop stops on it with the file cut
// short.
std::ptrdiff_t os::write_allowance(std::string_view rest) {
  const auto all = static_cast<std::ptrdiff_t>(rest.size());
  return write_fault() ? std::min(write_fault()(rest), all) : all;
}

bool folder_exists(std::string_view path) {
  // Runs ahead of the NUL test, so a refused path is held to the locking rule as well.
  expect_no_byte_locks("while a folder is looked up");
  return !holds_nul(path) && os::folder_exists(path);
}

bool file_matches(std::string_view path) {
  expect_no_byte_locks("while a file is looked up");
  return !holds_nul(path) && os::file_matches(path);
}

ListingFault set_listing_fault(ListingFault fault) {
  return std::exchange(listing_fault(), std::move(fault));
}

std::optional<std::vector<FolderEntry>> list_folder(std::string_view path) {
  expect_no_byte_locks("while a folder is listed");
  // No value means the folder could not be listed; a folder that was listed but has nothing in it
  // gives an empty vector.
  if (holds_nul(path)) return std::nullopt;
  std::optional<std::vector<FolderEntry>> entries = os::list_folder(path);
  // The fault sees successful listings only and works on the entries in place, before the caller
  // gets them.
  if (entries && listing_fault()) listing_fault()(path, *entries);
  return entries;
}

// `entries` should be the listing of this same `path`: on POSIX the answer comes from looking up a
// name derived from them in that folder, and is false when they yield no such name.
bool folder_ignores_case(std::string_view path, const std::vector<FolderEntry>& entries) {
  expect_no_byte_locks("while a folder is looked up");
  return !holds_nul(path) && os::folder_ignores_case(path, entries);
}

// A name holding NUL reaches no file (see above), so no entry is taken for it.
bool name_matches(std::string_view last_part, std::string_view name, bool ignores_case) {
  return !holds_nul(last_part) && os::name_matches(last_part, name, ignores_case);
}

bool wildcards_ignore_case(bool ignores_case) { return os::wildcards_ignore_case(ignores_case); }

bool change_dir(std::string_view path) {
  expect_no_byte_locks("while the current directory changes");
  return !holds_nul(path) && os::change_dir(path);
}

// Nothing is reported back, neither a refused path nor a failed child, so a caller that needs the
// folder must look for it afterwards.
void make_folders(std::string_view path) {
  expect_no_byte_locks("while a child program runs");
  if (!holds_nul(path)) os::make_folders(path);
}

// ---------------------------------------------------------------------------------------------
// Folder handles: every name is one name, checked here before any system call, and every change
// is announced to a test's fault first.

namespace {

ChangeFault& change_fault() {
  static ChangeFault fault;
  return fault;
}

// Gives the fault one line of text, such as "create a.tmp" for the change "create" and the name
// "a.tmp". Callers run it after their handle and name checks and just before the system call, so a
// refused change is not announced.
void about_to(std::string_view change, std::string_view name) {
  if (change_fault()) change_fault()(std::string(change) + " " + std::string(name));
}

bool single_name(std::string_view name) {
  // An empty name, "." and ".." do not name an entry inside the folder: the last two would lead to
  // the folder itself or its parent.
  if (name.empty() || name == "." || name == ".." || holds_nul(name)) return false;
#ifdef _WIN32
  return name.find_first_of("\\/") == std::string_view::npos;
#else
  // A backslash is an ordinary byte in a POSIX name, so "a\b" is one name here, while on Windows
  // it is refused as two.
  return name.find('/') == std::string_view::npos;
#endif
}

bool refused_name(int* os_error) {
  *os_error = kPathNotFound;
  return false;
}

}  // namespace

ChangeFault set_change_fault(ChangeFault fault) {
  return std::exchange(change_fault(), std::move(fault));
}

// An error at this close is lost; a caller that must know whether the bytes arrived calls close
// with an `os_error` first.
NewFile::~NewFile() { close(); }

NewFile::NewFile(NewFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  // Without this test, moving a file onto itself would close the very handle it should keep.
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

bool NewFile::write(std::string_view bytes, int* os_error) {
  *os_error = kGeneralFailure;
  if (handle_ < 0) return false;
  // The fault is told the length only, as in "write 12 bytes", not the content.
  about_to("write", std::to_string(bytes.size()) + " bytes");
  return os::write_all(handle_, bytes, os_error);
}

bool NewFile::flush(int* os_error) {
  *os_error = kGeneralFailure;
  if (handle_ < 0) return false;
  about_to("flush", "file");
  return os::flush_handle(handle_, false, os_error);
}

bool NewFile::close(int* os_error) {
  // Closing twice is harmless: the second call succeeds and leaves `os_error` alone.
  if (handle_ < 0) return true;
  int error = kGeneralFailure;
  // The member becomes -1 before the system call, so even a failed close is not tried again, when
  // the number might already belong to another file.
  if (os::close_handle(std::exchange(handle_, -1), false, &error)) return true;
  if (os_error != nullptr) *os_error = error;
  return false;
}

FolderHandle::~FolderHandle() {
  // The `true` marks a folder handle; the file classes pass false here.
  if (handle_ >= 0) os::close_handle(handle_, true, nullptr);
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) os::close_handle(handle_, true, nullptr);
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

FolderHandle FolderHandle::open(std::string_view path, int* os_error) {
  *os_error = kPathNotFound;
  if (holds_nul(path)) return FolderHandle();
  const intptr_t handle = os::open_folder(path, os_error);
  return handle < 0 ? FolderHandle() : FolderHandle(handle, std::string(path));
}

// The child is reached through this folder's open handle, not by looking up the joined path, which
// is only carried along as text.
FolderHandle FolderHandle::folder(std::string_view name, int* os_error) const {
  *os_error = kPathNotFound;
  if (handle_ < 0 || !single_name(name)) return FolderHandle();
  const intptr_t handle = os::folder_at(handle_, name, os_error);
  if (handle < 0) return FolderHandle();
  std::string path = path_;
  // A separator is added only where one is needed: "data" and "sub" give "data\sub", "data/" gives
  // "data/sub", and an empty path gives just "sub".
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  return FolderHandle(handle, path + std::string(name));
}

FolderHandle FolderHandle::make_folder(std::string_view name, int* os_error) const {
  *os_error = kPathNotFound;
  if (handle_ < 0 || !single_name(name)) return FolderHandle();
  about_to("make folder", name);
  if (!os::make_folder_at(handle_, name, os_error)) return FolderHandle();
  // Making and opening are two steps, so a failure here returns no handle although the new folder
  // stays on disk.
  return folder(name, os_error);
}

EntryInfo FolderHandle::look(std::string_view name) const {
  if (handle_ < 0 || !single_name(name)) return EntryInfo();
  return os::look_at(handle_, name);
}

std::optional<std::vector<std::string>> FolderHandle::names() const {
  if (handle_ < 0) return std::nullopt;
  return os::names_at(handle_);
}

OpenedFile FolderHandle::open_file(std::string_view name, int* os_error, bool hold) const {
  *os_error = kPathNotFound;
  if (handle_ < 0 || !single_name(name)) return OpenedFile();
  EntryInfo info;
  const intptr_t handle = os::open_file_at(handle_, name, os_error, &info, hold);
  // The details gathered by the open travel with the handle, so info() describes the file as it
  // was then.
  return handle < 0 ? OpenedFile() : OpenedFile(handle, info);
}

std::optional<std::string> FolderHandle::read_file(std::string_view name, int* os_error,
                                                   EntryInfo* info, size_t limit) const {
  // `file` closes itself on each return below, and bytes and details come from one open handle, so
  // they cannot belong to two different files.
  OpenedFile file = open_file(name, os_error);
  if (!file.is_open()) return std::nullopt;
  std::optional<std::string> bytes = file.read_rest(os_error, limit);
  if (bytes && info != nullptr) {
    *info = file.info();
    // Read to its end: the size is what was there to read.
    if (bytes->size() < limit) info->size = bytes->size();
  }
  return bytes;
}

NewFile FolderHandle::create(std::string_view name, int* os_error, NewFileAccess access) const {
  *os_error = kPathNotFound;
  if (handle_ < 0 || !single_name(name)) return NewFile();
  about_to("create", name);
  const intptr_t handle =
      os::create_at(handle_, name, os_error, access == NewFileAccess::kOwnerAlone);
  return handle < 0 ? NewFile() : NewFile(handle);
}

OpenedFile::~OpenedFile() { close(); }

OpenedFile::OpenedFile(OpenedFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), info_(other.info_) {}

OpenedFile& OpenedFile::operator=(OpenedFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, -1);
    info_ = other.info_;
  }
  return *this;
}

Writers OpenedFile::writers() const {
  return handle_ < 0 ? Writers::kAnotherOwner : os::writers_of(handle_);
}

// No value means an error, while 0 means the end of the file; read_rest relies on that difference.
std::optional<size_t> OpenedFile::read(char* buffer, size_t n, int* os_error) {
  *os_error = kGeneralFailure;
  if (handle_ < 0) return std::nullopt;
  return os::read_some(handle_, buffer, n, os_error);
}

std::optional<std::string> OpenedFile::read_rest(int* os_error, size_t limit) {
  std::string bytes;
  // The size at the open is a hint only: the file may have grown or shrunk since.
  bytes.reserve(static_cast<size_t>(std::min<uint64_t>(info_.size, limit)));
  char buffer[1 << 16];
  // Each read asks for no more than is still allowed: with a limit of 100000 the first asks for
  // 65536 bytes and, if that is filled, the next for 34464. Stopping at the limit is not an error,
  // so a result of exactly `limit` bytes does not tell whether the file goes on.
  while (bytes.size() < limit) {
    const std::optional<size_t> got =
        read(buffer, std::min(sizeof buffer, limit - bytes.size()), os_error);
    // A failed read drops what was gathered so far, so a caller does not mistake a part for the
    // whole.
    if (!got) return std::nullopt;
    if (*got == 0) break;
    bytes.append(buffer, *got);
  }
  return bytes;
}

void OpenedFile::close() {
  if (handle_ >= 0) os::close_handle(std::exchange(handle_, -1), false, nullptr);
}

bool FolderHandle::rename_no_replace(std::string_view from, std::string_view to,
                                     int* os_error) const {
  *os_error = kFileNotFound;
  // A refusal ends as kPathNotFound, since refused_name overwrites the value set above.
  if (handle_ < 0 || !single_name(from) || !single_name(to)) return refused_name(os_error);
  about_to("rename", std::string(from) + " to " + std::string(to));
  // The `false` forbids replacing an existing `to`; replace_own makes the same call with true.
  // Both names lie in this one folder.
  return os::rename_at(handle_, from, to, false, os_error);
}

bool FolderHandle::replace_own(std::string_view from, std::string_view to, int* os_error) const {
  *os_error = kFileNotFound;
  if (handle_ < 0 || !single_name(from) || !single_name(to)) return refused_name(os_error);
  about_to("replace", std::string(from) + " to " + std::string(to));
  return os::rename_at(handle_, from, to, true, os_error);
}

bool FolderHandle::remove(std::string_view name, int* os_error) const {
  *os_error = kFileNotFound;
  if (handle_ < 0 || !single_name(name)) return refused_name(os_error);
  about_to("remove", name);
  return os::remove_at(handle_, name, os_error);
}

bool FolderHandle::remove_folder(std::string_view name, int* os_error) const {
  *os_error = kPathNotFound;
  if (handle_ < 0 || !single_name(name)) return refused_name(os_error);
  about_to("remove folder", name);
  return os::remove_folder_at(handle_, name, os_error);
}

bool FolderHandle::flush(int* os_error) const {
  *os_error = kGeneralFailure;
  if (handle_ < 0) return false;
  about_to("flush", "folder");
  // Here `true` says that the handle is a folder's, where NewFile::flush passes false.
  return os::flush_handle(handle_, true, os_error);
}

}  // namespace vx::platform
