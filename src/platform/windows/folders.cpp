// Folder services on Windows: the folder-exists test, the file test, the current directory and
// folder creation through the command interpreter.
#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace vx::platform {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/' || c == ':'; }

// The command interpreter: COMSPEC, else CMD.EXE along PATH; empty when neither gives one.
std::string interpreter() {
  if (const char* comspec = std::getenv("COMSPEC"); comspec != nullptr && *comspec != '\0') {
    return comspec;
  }
  char found[MAX_PATH];
  const DWORD n = ::SearchPathA(nullptr, "CMD.EXE", nullptr, MAX_PATH, found, nullptr);
  return n > 0 && n < MAX_PATH ? std::string(found, n) : std::string();
}

}  // namespace

bool folder_exists(std::string_view path) {
  const std::string name(path);
  if (name.find_first_of("*?") != std::string::npos) return false;
  const DWORD attributes = ::GetFileAttributesA(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool file_matches(std::string_view path) {
  const std::string name(path);
  size_t cut = name.size();
  while (cut > 0 && !is_separator(name[cut - 1])) --cut;
  if (name.substr(0, cut).find_first_of("*?") != std::string::npos) return false;
  WIN32_FIND_DATAA entry;
  const HANDLE search = ::FindFirstFileA(name.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  constexpr DWORD kPassedOver =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  bool found = false;
  do {
    found = (entry.dwFileAttributes & kPassedOver) == 0;
  } while (!found && ::FindNextFileA(search, &entry));
  ::FindClose(search);
  return found;
}

bool change_dir(std::string_view path) {
  const std::string name(path);
  return ::SetCurrentDirectoryA(name.c_str()) != 0;
}

CurrentDir current_dir() {
  CurrentDir dir;
  std::string buf(MAX_PATH, '\0');
  DWORD n = ::GetCurrentDirectoryA(static_cast<DWORD>(buf.size()), buf.data());
  if (n >= buf.size()) {
    buf.resize(n);
    n = ::GetCurrentDirectoryA(static_cast<DWORD>(buf.size()), buf.data());
  }
  if (n == 0 || n >= buf.size()) return dir;
  buf.resize(n);
  if (buf.size() >= 2 && buf[1] == ':' && std::isalpha(static_cast<unsigned char>(buf[0]))) {
    dir.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(buf[0])));
    buf.erase(0, 2);
  }
  dir.path = std::move(buf);
  return dir;
}

void make_folders(std::string_view path) {
  // Inside double quotes the interpreter still expands "%" and a '"' would end the quoting; a line
  // break would end the command. No folder can have such a name: the path is not handed over.
  if (path.find_first_of("\"%\r\n") != std::string_view::npos) return;
  const std::string program = interpreter();
  if (program.empty()) return;
  char short_form[MAX_PATH];
  const DWORD n = ::GetShortPathNameA(program.c_str(), short_form, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  std::string command = std::string(short_form, n) + " /c mkdir \"" + std::string(path) + "\"";

  // The interpreter shares our console; Ctrl+C is its own while it runs.
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  ::SetConsoleCtrlHandler(nullptr, TRUE);
  if (::CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &child)) {
    ::WaitForSingleObject(child.hProcess, INFINITE);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
  }
  ::SetConsoleCtrlHandler(nullptr, FALSE);
}

}  // namespace vx::platform
