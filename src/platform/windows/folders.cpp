// Folder services on Windows: the folder-exists test, the file test, the current directory and
// folder creation through the command interpreter.
#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/names.h"
#include "platform/os.h"
#include "platform/platform.h"
#include "platform/windows/wide_path.h"

namespace vx::platform {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/' || c == ':'; }

// A path that names the same file whatever the current drive and directory: a drive letter with
// its root ("C:\"), or a network or device path ("\\server\share", "\\?\...").
bool is_absolute(std::string_view path) {
  if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
      (path[2] == '\\' || path[2] == '/')) {
    return true;
  }
  return path.size() >= 2 && (path[0] == '\\' || path[0] == '/') &&
         (path[1] == '\\' || path[1] == '/');
}

bool is_plain_file(std::string_view path) {
  const DWORD attributes = ::GetFileAttributesW(wide_path(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The command interpreter: COMSPEC when it names a program absolutely, else the first CMD.EXE
// along the absolute entries of PATH. The system's own search would look in the program's
// folder and the current folder first, and a relative COMSPEC would be taken from the current
// folder; while folders are made that is the database folder every workstation shares, so
// nothing there is ever run.
std::optional<std::string> interpreter() {
  if (const char* comspec = std::getenv("COMSPEC"); comspec != nullptr && is_absolute(comspec)) {
    return comspec;
  }
  const char* path_var = std::getenv("PATH");
  if (path_var == nullptr) return std::nullopt;
  std::string_view rest = path_var;
  while (true) {
    const size_t semicolon = rest.find(';');
    std::string_view entry = rest.substr(0, semicolon);
    if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') {
      entry = entry.substr(1, entry.size() - 2);
    }
    if (is_absolute(entry)) {
      std::string candidate(entry);
      if (!is_separator(candidate.back())) candidate += '\\';
      candidate += "CMD.EXE";
      if (is_plain_file(candidate)) return candidate;
    }
    if (semicolon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(semicolon + 1);
  }
}

}  // namespace

bool os::folder_exists(std::string_view path) {
  if (path.find_first_of("*?") != std::string_view::npos) return false;
  const DWORD attributes = ::GetFileAttributesW(wide_path(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool os::file_matches(std::string_view path) {
  size_t cut = path.size();
  while (cut > 0 && !is_separator(path[cut - 1])) --cut;
  if (path.substr(0, cut).find_first_of("*?") != std::string_view::npos) return false;
  // The system answers a device name in every folder, with no file there at all: no picture is
  // ever a device.
  if (reserved_device_name(ansi_to_wide(path.substr(cut)))) return false;
  WIN32_FIND_DATAW entry;
  const HANDLE search = ::FindFirstFileW(wide_path(path).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  constexpr DWORD kPassedOver =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  bool found = false;
  do {
    // A file made under a device's name (through the system's native calls) is passed over too:
    // the name the caller is given would open the device.
    found = (entry.dwFileAttributes & kPassedOver) == 0 && !reserved_device_name(entry.cFileName);
  } while (!found && ::FindNextFileW(search, &entry));
  ::FindClose(search);
  return found;
}

bool os::change_dir(std::string_view path) {
  return ::SetCurrentDirectoryW(wide_path(path).c_str()) != 0;
}

CurrentDir current_dir() {
  CurrentDir dir;
  std::wstring wide(MAX_PATH, L'\0');
  DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(wide.size()), wide.data());
  if (n >= wide.size()) {
    wide.resize(n);
    n = ::GetCurrentDirectoryW(static_cast<DWORD>(wide.size()), wide.data());
  }
  if (n == 0 || n >= wide.size()) return dir;
  wide.resize(n);
  std::string buf = wide_to_ansi(without_long_prefix(std::move(wide)));
  if (buf.size() >= 2 && buf[1] == ':' && std::isalpha(static_cast<unsigned char>(buf[0]))) {
    dir.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(buf[0])));
    buf.erase(0, 2);
  }
  dir.path = std::move(buf);
  return dir;
}

void os::make_folders(std::string_view path) {
  // No process can start in a current directory of MAX_PATH characters or more. The folder is
  // then named in full, which names what the relative name named, and the interpreter starts in
  // the system folder.
  std::wstring folder = ansi_to_wide(path);
  std::wstring start_in;
  if (::GetCurrentDirectoryW(0, nullptr) >= MAX_PATH) {
    folder = without_long_prefix(wide_path(path));
    start_in.resize(MAX_PATH);
    const UINT n = ::GetSystemDirectoryW(start_in.data(), MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    start_in.resize(n);
  }
  // Inside double quotes the interpreter still expands "%" and a '"' would end the quoting; a line
  // break would end the command. No folder can have such a name: the path is not handed over.
  if (folder.find_first_of(L"\"%\r\n") != std::wstring::npos) return;
  const std::optional<std::string> program = interpreter();
  if (!program) return;
  const std::wstring wide_program = wide_path(*program);
  std::wstring short_form(MAX_PATH, L'\0');
  DWORD n = ::GetShortPathNameW(wide_program.c_str(), short_form.data(),
                                static_cast<DWORD>(short_form.size()));
  if (n >= short_form.size()) {
    short_form.resize(n);
    n = ::GetShortPathNameW(wide_program.c_str(), short_form.data(), n);
  }
  if (n == 0 || n >= short_form.size()) return;
  short_form.resize(n);
  // "/d": no AutoRun command from the registry runs first; a common one changes the current
  // folder, which would make the relative folder somewhere else.
  std::wstring command =
      without_long_prefix(std::move(short_form)) + L" /d /c mkdir \"" + folder + L"\"";

  // The interpreter shares our console; Ctrl+C is its own while it runs.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  ::SetConsoleCtrlHandler(nullptr, TRUE);
  if (::CreateProcessW(wide_program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       start_in.empty() ? nullptr : start_in.c_str(), &startup, &child)) {
    ::WaitForSingleObject(child.hProcess, INFINITE);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
  }
  ::SetConsoleCtrlHandler(nullptr, FALSE);
}

std::optional<std::vector<FolderEntry>> os::list_folder(std::string_view path) {
  std::string pattern(path);
  if (!pattern.empty() && !is_separator(pattern.back())) pattern += '\\';
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW(wide_path(pattern + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // An empty folder still has "." and ".."; only a root can list nothing at all.
    if (::GetLastError() == ERROR_FILE_NOT_FOUND && os::folder_exists(path)) {
      return std::vector<FolderEntry>();
    }
    return std::nullopt;
  }
  std::vector<FolderEntry> entries;
  do {
    const std::wstring_view wide = found.cFileName;
    if (wide == L"." || wide == L"..") continue;
    FolderEntry e;
    e.name = wide_to_ansi(wide, &e.exact);
    if (!e.exact) e.utf8 = wide_to_utf8(wide);
    e.hidden = (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    e.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    e.plain_file = (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                                              FILE_ATTRIBUTE_SYSTEM)) == 0;
    e.link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entries.push_back(std::move(e));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return entries;
}

// Folders ignore letter case unless marked case-sensitive, which a look-up with the case turned
// over tells.
bool os::folder_ignores_case(std::string_view path, const std::vector<FolderEntry>& entries) {
  const std::optional<std::string> flipped = case_probe_name(entries);
  if (!flipped) return false;
  std::string probe(path);
  if (!probe.empty() && !is_separator(probe.back())) probe += '\\';
  return ::GetFileAttributesW(wide_path(probe + *flipped).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The directory search matches wildcards and letters alike without regard to case (its matching
// of 8.3 short names and its own wildcard quirks are not followed). A file bearing a device's name
// is passed over, as the file test passes it over.
bool os::name_matches(std::string_view last_part, std::string_view name, bool ignores_case) {
  return wildcard_match(last_part, name, ignores_case) && !reserved_device_name(ansi_to_wide(name));
}

bool os::wildcards_ignore_case(bool ignores_case) { return ignores_case; }

}  // namespace vx::platform
