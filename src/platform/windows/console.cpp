// Console, arguments and process end on Windows.
#include <windows.h>

#include <cstdlib>

#include "platform/command_line.h"
#include "platform/key_bytes.h"
#include "platform/platform.h"

namespace vx::platform {
namespace {

DWORD g_saved_input_mode = 0;
DWORD g_saved_output_mode = 0;
bool g_in_dialog = false;

HANDLE input() { return ::GetStdHandle(STD_INPUT_HANDLE); }
HANDLE output() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }

// All the bytes, or the system's code of the write that failed (ERROR_DISK_FULL for one that took
// nothing).
DWORD write_all(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 20));
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return ::GetLastError();
    if (written == 0) return ERROR_DISK_FULL;
    bytes.remove_prefix(written);
  }
  return ERROR_SUCCESS;
}

// One key from the console's input queue.
Key read_console_key() {
  for (;;) {
    INPUT_RECORD record;
    DWORD count = 0;
    if (!::ReadConsoleInputA(input(), &record, 1, &count)) return {KeyKind::kEnd, 0};
    if (count == 0 || record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    switch (key.wVirtualKeyCode) {
      case VK_RETURN:
        return {KeyKind::kEnter, 0};
      case VK_ESCAPE:
        return {KeyKind::kEscape, 0};
      case VK_LEFT:
        return {KeyKind::kLeft, 0};
      case VK_RIGHT:
        return {KeyKind::kRight, 0};
      case VK_TAB:
        return {(key.dwControlKeyState & SHIFT_PRESSED) ? KeyKind::kBackTab : KeyKind::kTab, 0};
      default:
        break;
    }
    if (key.uChar.AsciiChar != 0) return {KeyKind::kChar, key.uChar.AsciiChar};
  }
}

}  // namespace

// Nothing to do on Windows: a handle is never a standard stream's number, and no signal ends a
// write past a limit.
void start_process() {}
void file_size_limit_as_write_error() {}
void one_heap_under_address_limit() {}

// Windows has no limit on a process's address space to set.
std::optional<uint64_t> address_space_left() { return std::nullopt; }

std::vector<std::string> arguments(int, char**) {
  // The C runtime's own splitting differs in its backslash rules: split the raw line ourselves.
  std::vector<std::string> args = split_command_line(::GetCommandLineA());
  if (!args.empty()) args.erase(args.begin());
  return args;
}

bool console_interactive() {
  DWORD mode = 0;
  return ::GetConsoleMode(input(), &mode) && ::GetConsoleMode(output(), &mode);
}

bool output_on_terminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(output(), &mode) &&
         ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode);
}

Key read_key() {
  if (console_interactive()) return read_console_key();
  char c = 0;
  DWORD got = 0;
  if (!::ReadFile(input(), &c, 1, &got, nullptr) || got == 0) return key_of_byte(-1);
  return key_of_byte(static_cast<unsigned char>(c));
}

ConsoleSize console_size() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(output(), &info)) return {};
  return {info.srWindow.Right - info.srWindow.Left + 1,
          info.srWindow.Bottom - info.srWindow.Top + 1};
}

void begin_dialog() {
  if (g_in_dialog) return;
  if (!::GetConsoleMode(input(), &g_saved_input_mode) ||
      !::GetConsoleMode(output(), &g_saved_output_mode)) {
    return;
  }
  // Keys one at a time without echo; the box is drawn with virtual-terminal sequences.
  ::SetConsoleMode(input(), g_saved_input_mode & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
  ::SetConsoleMode(
      output(), g_saved_output_mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  g_in_dialog = true;
}

void end_dialog() {
  if (!g_in_dialog) return;
  ::SetConsoleMode(input(), g_saved_input_mode);
  ::SetConsoleMode(output(), g_saved_output_mode);
  g_in_dialog = false;
}

bool write_stdout(std::string_view bytes, int* os_error) {
  const DWORD error = write_all(output(), bytes);
  if (error == ERROR_SUCCESS) return true;
  if (os_error != nullptr)
    *os_error = error == ERROR_ACCESS_DENIED ? kAccessDenied : kGeneralFailure;
  return false;
}

void write_stderr(std::string_view bytes) {
  (void)write_all(::GetStdHandle(STD_ERROR_HANDLE), bytes);
}

void exit_process(int code) {
  end_dialog();
  std::exit(code);
}

}  // namespace vx::platform
