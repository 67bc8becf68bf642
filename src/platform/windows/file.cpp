// Files shared with other programs on Windows: share modes and byte-range locks.
#include <windows.h>

#include <string>

#include "platform/held_locks.h"
#include "platform/names.h"
#include "platform/os.h"
#include "platform/platform.h"
#include "platform/windows/wide_path.h"

namespace vx::platform {
namespace {

HANDLE handle_of(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

int dos_code(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return kPathNotFound;
    case ERROR_ACCESS_DENIED:
      return kAccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return kSharingViolation;
    default:
      return static_cast<int>(error);
  }
}

OVERLAPPED at_offset(uint64_t offset) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(offset);
  o.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return o;
}

}  // namespace

intptr_t os::open_file(std::string_view path, Share share, int* os_error, bool read_only) {
  // A device name ("CON", "COM1.DBF") opens the device in any folder: it is refused unopened, as
  // a port may answer an open slowly or not at all.
  size_t cut = path.size();
  while (cut > 0 && path[cut - 1] != '\\' && path[cut - 1] != '/' && path[cut - 1] != ':') --cut;
  if (reserved_device_name(ansi_to_wide(path.substr(cut)))) {
    *os_error = kNotPlainFile;
    return -1;
  }
  // Shared: deny none, as the other programs ask, so that their writers are not blocked.
  const DWORD access = read_only ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  const DWORD share_mode = share == Share::kShared ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
  const HANDLE h = ::CreateFileW(wide_path(path).c_str(), access, share_mode, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *os_error = dos_code(::GetLastError());
    return -1;
  }
  // A pipe or a device reached by another name ("\\.\pipe\...") is no table: its reads would
  // wait. The handle's type is known without asking the server; a folder cannot be opened here
  // at all (that takes backup semantics).
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    ::CloseHandle(h);
    *os_error = kNotPlainFile;
    return -1;
  }
  return reinterpret_cast<intptr_t>(h);
}

void File::close() {
  if (handle_ >= 0) {
    held_locks::closed(handle_);
    ::CloseHandle(handle_of(handle_));
  }
  handle_ = -1;
}

std::optional<uint64_t> File::size() const {
  LARGE_INTEGER size;
  if (handle_ < 0 || !::GetFileSizeEx(handle_of(handle_), &size)) return std::nullopt;
  return static_cast<uint64_t>(size.QuadPart);
}

std::optional<size_t> File::read_at(uint64_t offset, void* buffer, size_t n, int* os_error) const {
  if (handle_ < 0) {
    if (os_error != nullptr) *os_error = ERROR_INVALID_HANDLE;
    return std::nullopt;
  }
  size_t done = 0;
  while (done < n) {
    OVERLAPPED o = at_offset(offset + done);
    DWORD got = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(n - done, 1 << 30));
    if (!::ReadFile(handle_of(handle_), static_cast<char*>(buffer) + done, chunk, &got, &o)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      if (os_error != nullptr) *os_error = static_cast<int>(error);
      return std::nullopt;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

bool File::lock(uint64_t offset, uint64_t length, LockMode mode, bool wait, int* os_error) {
  if (handle_ < 0) {
    if (os_error != nullptr) *os_error = ERROR_INVALID_HANDLE;
    return false;
  }
  OVERLAPPED o = at_offset(offset);
  DWORD flags = mode == LockMode::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
  if (!wait) flags |= LOCKFILE_FAIL_IMMEDIATELY;
  if (::LockFileEx(handle_of(handle_), flags, 0, static_cast<DWORD>(length),
                   static_cast<DWORD>(length >> 32), &o) != 0) {
    held_locks::locked(handle_, offset, length);
    return true;
  }
  if (os_error != nullptr) *os_error = static_cast<int>(::GetLastError());
  return false;
}

bool File::unlock(uint64_t offset, uint64_t length) {
  if (handle_ < 0) return false;
  held_locks::unlocked(handle_, offset, length);
  OVERLAPPED o = at_offset(offset);
  return ::UnlockFileEx(handle_of(handle_), 0, static_cast<DWORD>(length),
                        static_cast<DWORD>(length >> 32), &o) != 0;
}

// The system lets go of a closed handle's locks only when it gets round to it.
bool File::close_lets_go_of_locks() const { return false; }

bool os::write_whole_file(std::string_view path, std::string_view text, char trailer) {
  const HANDLE h = ::CreateFileW(wide_path(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // CREATE_ALWAYS has emptied it; everything goes in one write with the end mark last, so a run
  // cut short leaves an empty file or a head without its end mark, never a mix of two runs.
  std::string whole;
  whole.reserve(text.size() + 1);
  whole.append(text).push_back(trailer);
  const size_t done = os::write_some(reinterpret_cast<intptr_t>(h), whole);
  // A share may say only at the close that the bytes did not all reach the file.
  const bool closed = ::CloseHandle(h) != 0;
  return done == whole.size() && closed;
}

size_t os::write_some(intptr_t handle, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const std::ptrdiff_t allowed = os::write_allowance(bytes.substr(done));
    if (allowed < 0) break;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(static_cast<size_t>(allowed), 1 << 30));
    if (!::WriteFile(handle_of(handle), bytes.data() + done, chunk, &written, nullptr) ||
        written == 0) {
      break;
    }
    done += written;
  }
  return done;
}

}  // namespace vx::platform
