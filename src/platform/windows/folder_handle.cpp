// Changing files below a folder handle on Windows, for the picture fixes and the gallery.
//
// Every name is opened relative to an open folder handle (NtCreateFile with the folder as
// RootDirectory), so that the name checked is the file changed whatever anyone renames meanwhile,
// and always with FILE_OPEN_REPARSE_POINT: a reparse point (a symbolic link, a junction, or any
// other the system would redirect) is opened itself, known by its attribute and refused. Folders
// are held without FILE_SHARE_DELETE, so nobody can rename or remove one we are working in.
//
// A rename is asked of the handle of the file itself, opened as above, with the new name relative
// to the same folder handle (RootDirectory) and ReplaceIfExists off unless the caller replaces:
// the system refuses an existing target in the call that renames. A removal marks
// for deletion the file it opened, so the name checked is the file removed.
//
// Relative NT opens skip the Win32 name rules: they would make a file "NUL" or "a." that Win32
// programs cannot open as named, or open a stream for "a:b". Those rules are therefore applied
// here, before any open.
#include <algorithm>

#define WIN32_NO_STATUS
#include <windows.h>
#undef WIN32_NO_STATUS

#include <ntstatus.h>
#include <winternl.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/names.h"
#include "platform/os.h"
#include "platform/platform.h"
#include "platform/windows/wide_path.h"

namespace vx::platform {
namespace {

HANDLE handle_of(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
intptr_t number_of(HANDLE h) { return reinterpret_cast<intptr_t>(h); }

// The system's codes as the callers know them: 2, 3, 5 and 32 are the system's own.
int dos_code(DWORD error) {
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || error == ERROR_DIR_NOT_EMPTY
             ? kFileExists
             : static_cast<int>(error);
}

bool failed(int* os_error) {
  *os_error = dos_code(::GetLastError());
  return false;
}

int nt_code(NTSTATUS status) { return dos_code(::RtlNtStatusToDosError(status)); }

// A folder's missing name is a path not found, as on POSIX.
int folder_code(int code) { return code == kFileNotFound ? kPathNotFound : code; }

// Why Win32 could not take `name` as that of a file in a folder (0 when it could): a character it
// refuses (":" would open a stream), a trailing dot or blank (Win32 strips it and means another
// file), a device name.
int name_problem(std::wstring_view name) {
  if (name.empty() || name.size() > 32767) return kPathNotFound;
  for (const wchar_t c : name) {
    if (c < 32 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos) {
      return kNameNotAsItStands;
    }
  }
  if (name.back() == L'.' || name.back() == L' ') return kNameNotAsItStands;
  return reserved_device_name(name) ? kDeviceName : 0;
}

// Opens `name` in the folder, a reparse point itself, for synchronous I/O. Letter case is ignored
// as the Win32 calls ignore it (a folder marked case-sensitive heeds it all the same).
NTSTATUS open_at(HANDLE folder, std::wstring_view name, ACCESS_MASK access, ULONG share,
                 ULONG disposition, ULONG options, HANDLE* opened) {
  UNICODE_STRING text;
  text.Buffer = const_cast<PWSTR>(name.data());
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK io{};
  *opened = INVALID_HANDLE_VALUE;
  const NTSTATUS status = ::NtCreateFile(
      opened, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
      disposition, options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (!NT_SUCCESS(status)) *opened = INVALID_HANDLE_VALUE;
  return status;
}

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A folder we work in may be read and written by others, but not renamed or removed.
constexpr ULONG kShareFolder = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE;

// What the opened handle is; kMissing when it cannot be asked.
EntryInfo info_of(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION file;
  if (!::GetFileInformationByHandle(h, &file)) return EntryInfo();
  EntryInfo info;
  info.kind = (file.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryKind::kLink
              : (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? EntryKind::kFolder
              : ::GetFileType(h) == FILE_TYPE_DISK                        ? EntryKind::kPlainFile
                                                                          : EntryKind::kOther;
  info.id = {file.dwVolumeSerialNumber,
             (static_cast<uint64_t>(file.nFileIndexHigh) << 32) | file.nFileIndexLow};
  if (info.kind == EntryKind::kPlainFile) {
    info.size = (static_cast<uint64_t>(file.nFileSizeHigh) << 32) | file.nFileSizeLow;
  }
  // FILETIME counts 100 ns steps from 1601; 11644473600 seconds lie between 1601 and 1970.
  constexpr int64_t k1970 = 116444736000000000;
  const uint64_t since_1601 = (static_cast<uint64_t>(file.ftLastWriteTime.dwHighDateTime) << 32) |
                              file.ftLastWriteTime.dwLowDateTime;
  info.modified = (static_cast<int64_t>(since_1601) - k1970) * 100;
  // The change time is not among the handle's information above; where it cannot be asked, the
  // modified time stands in for it.
  FILE_BASIC_INFO basic;
  info.changed = ::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)
                     ? (basic.ChangeTime.QuadPart - k1970) * 100
                     : info.modified;
  return info;
}

// Why an entry that is no plain file cannot be opened as one.
int not_plain(EntryKind kind) { return kind == EntryKind::kLink ? kIsLink : kNotPlainFile; }

// The name opened in the folder for a change to the entry itself (a rename, a removal), sharing
// everything so that no one else's open is refused meanwhile; nullptr with *os_error when it is
// missing or refused.
HANDLE open_to_change(HANDLE folder, const std::wstring& name, int* os_error) {
  HANDLE h;
  const NTSTATUS status =
      open_at(folder, name, DELETE | FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0, &h);
  if (!NT_SUCCESS(status)) {
    *os_error = nt_code(status);
    return nullptr;
  }
  return h;
}

}  // namespace

intptr_t os::open_folder(std::string_view path, int* os_error) {
  // The path is the user's and may lead through links; only below it is a link refused.
  const HANDLE h = ::CreateFileW(wide_path(path).c_str(), kFolderAccess, kShareFolder, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *os_error = folder_code(dos_code(::GetLastError()));
    return -1;
  }
  if (info_of(h).kind != EntryKind::kFolder) {
    ::CloseHandle(h);
    *os_error = kPathNotFound;
    return -1;
  }
  return number_of(h);
}

intptr_t os::folder_at(intptr_t folder, std::string_view name, int* os_error) {
  const std::wstring wide = ansi_to_wide(name);
  if (const int problem = name_problem(wide)) {
    *os_error = problem;
    return -1;
  }
  HANDLE h;
  const NTSTATUS status = open_at(handle_of(folder), wide, kFolderAccess, kShareFolder, FILE_OPEN,
                                  FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT, &h);
  if (status == STATUS_NOT_A_DIRECTORY) {
    *os_error = look_at(folder, name).kind == EntryKind::kLink ? kIsLink : kPathNotFound;
    return -1;
  }
  if (!NT_SUCCESS(status)) {
    *os_error = folder_code(nt_code(status));
    return -1;
  }
  const EntryKind kind = info_of(h).kind;
  if (kind != EntryKind::kFolder) {
    ::CloseHandle(h);
    *os_error = kind == EntryKind::kLink ? kIsLink : kPathNotFound;
    return -1;
  }
  return number_of(h);
}

bool os::make_folder_at(intptr_t folder, std::string_view name, int* os_error) {
  const std::wstring wide = ansi_to_wide(name);
  if (const int problem = name_problem(wide)) {
    *os_error = problem;
    return false;
  }
  HANDLE h;
  const NTSTATUS status = open_at(handle_of(folder), wide, kFolderAccess, kShareFolder, FILE_CREATE,
                                  FILE_DIRECTORY_FILE, &h);
  if (!NT_SUCCESS(status)) {
    *os_error = folder_code(nt_code(status));
    return false;
  }
  ::CloseHandle(h);
  return true;
}

EntryInfo os::look_at(intptr_t folder, std::string_view name) {
  const std::wstring wide = ansi_to_wide(name);
  if (const int problem = name_problem(wide)) {
    // A device is there in every folder, and is no file to change.
    return problem == kDeviceName ? EntryInfo{EntryKind::kOther, {}, 0} : EntryInfo();
  }
  HANDLE h;
  if (!NT_SUCCESS(
          open_at(handle_of(folder), wide, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0, &h))) {
    return EntryInfo();
  }
  const EntryInfo info = info_of(h);
  ::CloseHandle(h);
  return info;
}

std::optional<std::vector<std::string>> os::names_at(intptr_t folder) {
  // A handle of its own for the listing, which starts afresh on a new handle.
  HANDLE h;
  if (!NT_SUCCESS(open_at(handle_of(folder), L"", FILE_LIST_DIRECTORY, kShareAll, FILE_OPEN,
                          FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT, &h))) {
    return std::nullopt;
  }
  std::vector<std::string> names;
  std::vector<uint64_t> buffer(8192);  // 64 KiB, aligned for the entries
  const DWORD size = static_cast<DWORD>(buffer.size() * sizeof buffer[0]);
  while (::GetFileInformationByHandleEx(h, FileFullDirectoryInfo, buffer.data(), size)) {
    const auto* at = reinterpret_cast<const std::byte*>(buffer.data());
    for (;;) {
      const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(at);
      const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") names.push_back(wide_to_ansi(name));
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
  const bool listed = ::GetLastError() == ERROR_NO_MORE_FILES;
  ::CloseHandle(h);
  if (!listed) return std::nullopt;
  return names;
}

intptr_t os::open_file_at(intptr_t folder, std::string_view name, int* os_error, EntryInfo* info,
                          bool hold) {
  const std::wstring wide = ansi_to_wide(name);
  if (const int problem = name_problem(wide)) {
    *os_error = problem;
    return -1;
  }
  HANDLE h;
  // Held: shared with no one, so that another holder's open is refused as a sharing violation.
  const NTSTATUS status = open_at(handle_of(folder), wide, FILE_GENERIC_READ, hold ? 0 : kShareAll,
                                  FILE_OPEN, FILE_SEQUENTIAL_ONLY, &h);
  if (!NT_SUCCESS(status)) {
    *os_error = nt_code(status);
    return -1;
  }
  // What was opened: a link itself, a folder or a device are not read.
  *info = info_of(h);
  if (info->kind != EntryKind::kPlainFile) {
    ::CloseHandle(h);
    *os_error = not_plain(info->kind);
    return -1;
  }
  return number_of(h);
}

std::optional<size_t> os::read_some(intptr_t file, char* buffer, size_t n, int* os_error) {
  DWORD got = 0;
  const auto want = static_cast<DWORD>(std::min<size_t>(n, DWORD{1} << 30));
  if (!::ReadFile(handle_of(file), buffer, want, &got, nullptr)) {
    failed(os_error);
    return std::nullopt;
  }
  return got;
}

// Windows keeps an access list per file, not mode bits; who may write an undo list there is the
// folder's list's to say, and it is not read here.
Writers os::writers_of(intptr_t) { return Writers::kOwnerAlone; }

intptr_t os::create_at(intptr_t folder, std::string_view name, int* os_error, bool) {
  const std::wstring wide = ansi_to_wide(name);
  if (const int problem = name_problem(wide)) {
    *os_error = problem;
    return -1;
  }
  // FILE_CREATE fails on any existing name, a reparse point's too; the write access lets
  // FlushFileBuffers work. The new file takes the folder's access list.
  HANDLE h;
  const NTSTATUS status = open_at(handle_of(folder), wide, FILE_GENERIC_WRITE, FILE_SHARE_READ,
                                  FILE_CREATE, FILE_NON_DIRECTORY_FILE, &h);
  if (!NT_SUCCESS(status)) {
    *os_error = nt_code(status);
    return -1;
  }
  return number_of(h);
}

bool os::rename_at(intptr_t folder, std::string_view from, std::string_view to, bool replace,
                   int* os_error) {
  const std::wstring old_name = ansi_to_wide(from);
  const std::wstring new_name = ansi_to_wide(to);
  for (const std::wstring* name : {&old_name, &new_name}) {
    if (const int problem = name_problem(*name)) {
      *os_error = problem;
      return false;
    }
  }
  const HANDLE h = open_to_change(handle_of(folder), old_name, os_error);
  if (h == nullptr) return false;
  const EntryKind kind = info_of(h).kind;
  if (kind != EntryKind::kPlainFile) {
    ::CloseHandle(h);
    *os_error = not_plain(kind);
    return false;
  }
  // FILE_RENAME_INFO is the system's FILE_RENAME_INFORMATION. It goes to NtSetInformationFile
  // itself: SetFileInformationByHandle may make the name a full path first (Wine's does), which
  // loses RootDirectory.
  const size_t name_bytes = new_name.size() * sizeof(wchar_t);
  const size_t size = offsetof(FILE_RENAME_INFO, FileName) + name_bytes;
  std::vector<uint64_t> buffer(size / sizeof(uint64_t) + 1, 0);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->RootDirectory = handle_of(folder);
  rename->FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(rename->FileName, new_name.data(), name_bytes);
  IO_STATUS_BLOCK io{};
  const NTSTATUS status =
      ::NtSetInformationFile(h, &io, rename, static_cast<ULONG>(size), FileRenameInformation);
  ::CloseHandle(h);
  if (NT_SUCCESS(status)) return true;
  *os_error = nt_code(status);
  return false;
}

namespace {

// Marks the opened entry for deletion, so that the name checked is the entry removed, and closes
// it: the entry goes as the handle closes.
bool remove_and_close(HANDLE h, int* os_error) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  const bool removed =
      ::SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
  if (!removed) failed(os_error);
  ::CloseHandle(h);
  return removed;
}

}  // namespace

bool os::remove_at(intptr_t folder, std::string_view name, int* os_error) {
  const std::wstring wide = ansi_to_wide(name);
  if (const int problem = name_problem(wide)) {
    *os_error = problem;
    return false;
  }
  const HANDLE h = open_to_change(handle_of(folder), wide, os_error);
  if (h == nullptr) return false;
  // A link goes itself, whatever it leads to (a junction is a folder that is a link); a folder or
  // a device never.
  const EntryKind kind = info_of(h).kind;
  if (kind != EntryKind::kPlainFile && kind != EntryKind::kLink) {
    ::CloseHandle(h);
    *os_error = kNotPlainFile;
    return false;
  }
  return remove_and_close(h, os_error);
}

bool os::remove_folder_at(intptr_t folder, std::string_view name, int* os_error) {
  const std::wstring wide = ansi_to_wide(name);
  if (const int problem = name_problem(wide)) {
    *os_error = problem;
    return false;
  }
  const HANDLE h = open_to_change(handle_of(folder), wide, os_error);
  if (h == nullptr) return false;
  const EntryKind kind = info_of(h).kind;
  if (kind != EntryKind::kFolder) {
    ::CloseHandle(h);
    *os_error = kind == EntryKind::kLink ? kIsLink : kNotPlainFile;
    return false;
  }
  // A folder that is not empty refuses the disposition (STATUS_DIRECTORY_NOT_EMPTY).
  return remove_and_close(h, os_error);
}

bool os::write_all(intptr_t file, std::string_view bytes, int* os_error) {
  ::SetLastError(ERROR_SUCCESS);
  if (os::write_some(file, bytes) == bytes.size()) return true;
  // A write that took nothing without an error is a full disk, or a test's fault.
  const DWORD error = ::GetLastError();
  *os_error = error == ERROR_SUCCESS ? kGeneralFailure : dos_code(error);
  return false;
}

// Windows has no call that puts a folder's names on the disk (FlushFileBuffers is documented for
// files and volumes); NTFS journals its names itself.
bool os::flush_handle(intptr_t handle, bool folder, int* os_error) {
  return folder || ::FlushFileBuffers(handle_of(handle)) != 0 || failed(os_error);
}

bool os::close_handle(intptr_t handle, bool, int* os_error) {
  if (::CloseHandle(handle_of(handle))) return true;
  if (os_error != nullptr) *os_error = dos_code(::GetLastError());
  return false;
}

std::string name_for_url(std::string_view name) { return wide_to_utf8(ansi_to_wide(name)); }

}  // namespace vx::platform
