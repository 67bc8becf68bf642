// Renaming, copying and removing files, for the picture report's fixes. Nothing here replaces an
// existing file: MoveFileExW without MOVEFILE_REPLACE_EXISTING and CopyFileW with
// bFailIfExists refuse an existing target themselves.
#include <windows.h>

#include <string>

#include "platform/os.h"
#include "platform/platform.h"
#include "platform/windows/wide_path.h"

namespace vx::platform {
namespace {

bool failed(int* os_error) {
  const DWORD error = ::GetLastError();
  *os_error = error == ERROR_ALREADY_EXISTS ? kFileExists : static_cast<int>(error);
  return false;
}

}  // namespace

bool os::rename_no_replace(std::string_view from, std::string_view to, int* os_error) {
  return ::MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(), 0) != 0 || failed(os_error);
}

bool os::copy_to_new(std::string_view from, std::string_view to, int* os_error) {
  return ::CopyFileW(wide_path(from).c_str(), wide_path(to).c_str(), TRUE) != 0 || failed(os_error);
}

bool os::remove_file(std::string_view path, int* os_error) {
  return ::DeleteFileW(wide_path(path).c_str()) != 0 || failed(os_error);
}

bool os::make_folder(std::string_view path, int* os_error) {
  return ::CreateDirectoryW(wide_path(path).c_str(), nullptr) != 0 || failed(os_error);
}

bool os::write_to_file(std::string_view path, std::string_view bytes, WriteAt at, int* os_error) {
  const DWORD disposition = at == WriteAt::kNewFile ? CREATE_NEW
                            : at == WriteAt::kEnd   ? OPEN_EXISTING
                                                    : CREATE_ALWAYS;
  // GENERIC_WRITE, not FILE_APPEND_DATA alone: FlushFileBuffers needs it.
  const HANDLE h = ::CreateFileW(wide_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failed(os_error);
  if (at == WriteAt::kEnd && !::SetFilePointerEx(h, LARGE_INTEGER{}, nullptr, FILE_END)) {
    failed(os_error);
    ::CloseHandle(h);
    return false;
  }
  bool ok = os::write_some(reinterpret_cast<intptr_t>(h), bytes) == bytes.size();
  // A record of steps is on the disk before the step it records is taken.
  ok = ok && (at == WriteAt::kEmptied || ::FlushFileBuffers(h) != 0);
  if (!ok) failed(os_error);
  ::CloseHandle(h);
  return ok;
}

std::string name_for_url(std::string_view name) {
  const std::wstring wide = ansi_to_wide(name);
  if (wide.empty()) return std::string();
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                          nullptr, nullptr);
  }
  return utf8;
}

}  // namespace vx::platform
