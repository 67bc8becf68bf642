// Opening the database's files, for reading only, and naming in plain words what the system said.
#include "check/check_parts.h"
#include "dbfntx/files/platform_file.h"
#include "platform/platform.h"
#include "report/hex.h"

namespace vx::check {

std::unique_ptr<dbfntx::ReadableFile> open_for_reading(std::string_view path, int* os_error) {
  // Shared, so that an exclusive holder elsewhere is reported at once and the caller's writers
  // keep working; for reading only, so that a user who may only read the folder can check it.
  return dbfntx::open_platform_file(path, platform::Share::kShared, os_error, /*read_only=*/true);
}

std::unique_ptr<dbfntx::ReadableFile> open_file(const FileOpener& open, std::string_view folder,
                                                FileReport& report) {
  int os_code = 0;
  auto file = open(join_path(folder, report.file), &os_code);
  if (!file) report.give_up(open_failure(os_code));
  return file;
}

dbfntx::Status read_bytes(dbfntx::ReadableFile& file, uint64_t offset, size_t n, std::string* out,
                          bool* whole) {
  out->assign(n, '\0');
  size_t got = 0;
  dbfntx::Status status = file.read(offset, n, out->data(), &got);
  out->resize(got);
  *whole = got == n;
  return status;
}

std::string counted(uint64_t n, const std::string& thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

std::string hex_byte(unsigned char b) {
  std::string text = "0x";
  report::append_hex(text, b);
  return text;
}

}  // namespace vx::check
