// Another program holding a file on Windows, for the end-to-end tests under Wine:
//   hold_file PATH shared|exclusive
// opens the file read-write, sharing it with every other opener (shared) or with none
// (exclusive), writes "1" to standard output once it holds the file ("0" when the open failed),
// and keeps it until standard input ends.
#include <windows.h>

#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const bool exclusive = std::strcmp(argv[2], "exclusive") == 0;
  const HANDLE file =
      ::CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE,
                    exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const char ok = file == INVALID_HANDLE_VALUE ? '0' : '1';
  DWORD n = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), &ok, 1, &n, nullptr);
  char c;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &c, 1, &n, nullptr) && n > 0) {
  }
  if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  return 0;
}
